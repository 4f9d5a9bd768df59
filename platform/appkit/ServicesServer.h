// ServicesServer.h - the application's side of Services: serving its main bundle's entries at launch.
#pragma once

namespace appkit {

// Records the main bundle's NSServices entries for the user and serves each of their ports, handing
// requests to the shared application's services provider of the moment. Does nothing for a bundle
// without entries; a port another process holds is logged and left out.
void serveMainBundleServices();

} // namespace appkit
