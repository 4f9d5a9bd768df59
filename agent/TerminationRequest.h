// TerminationRequest.h - ending the agent in order when the session asks it to (SIGTERM, SIGINT).
#pragma once

// From then on SIGTERM and SIGINT make the shared application terminate from its run loop, so the
// delegate's teardown runs (hot keys given back, plug-ins' chain released) as for a quit request.
// Call on the main thread before the application runs.
void InstallTerminationRequestHandler();
