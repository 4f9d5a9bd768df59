// ServicesRegistryFolder.h - where the user's services registry lies (internal).
//
// Below the toolkit: the Services menu's key equivalents are read from it without the toolkit, and
// AppKit's Services write and search it.
#pragma once

#include <string>

namespace carbon {

// ${XDG_DATA_HOME:-$HOME/.local/share}/macplatform/services, resolved at each call.
std::string servicesRegistryFolder();

} // namespace carbon
