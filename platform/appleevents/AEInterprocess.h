// AEInterprocess.h - what sending Apple events to other processes and handling them share (internal).
#pragma once

#include <AE/AppleEvents.h>

#include <string>
#include <sys/types.h>

namespace ae::ipc {

// Every process that handles Apple events serves a message port of this name, so a sender needs only
// the receiver's process ID.
std::string portNameForProcess(pid_t pid);

// The message ID under which a flattened Apple event travels; requests with any other ID are dropped.
constexpr SInt32 kEventMessageID = 'aevt';

// Starts serving this process's port from the main run loop in the default mode; later calls do
// nothing. A port that cannot be made is reported once on standard error and events from other
// processes then cannot arrive; events to the process itself still do.
void startEventServer();

// The handler installed for the class and ID by the wildcard rules; false when there is none.
bool findHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerUPP& handler, SRefCon& refcon);

// The reply event for `event`: kCoreEventClass / kAEAnswer with the event's return and transaction IDs.
OSErr createReplyFor(const AppleEvent* event, AppleEvent* reply);

// Runs the handler of the event in this process, with the reply (the null descriptor when none is
// wanted), and puts its error into the reply. Exceptions from the handler are caught and reported.
void dispatchEvent(const AppleEvent* event, AppleEvent* reply);

// Writes "AppleEvents: <what>" to standard error.
void logProblem(const std::string& what);

} // namespace ae::ipc
