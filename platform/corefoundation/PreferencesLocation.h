// PreferencesLocation.h - where a preferences domain lives on disk (internal).
#pragma once

#include <CoreFoundation/CFPreferences.h>

#include <string>

namespace cf::prefs {

// ${XDG_CONFIG_HOME:-$HOME/.config}/preferences, read from the environment at each call.
std::string preferencesFolder();

// The file holding the domain of the application for the user and host, or "" when it cannot be
// served: an application ID that is not a plain file name (empty, containing "/", starting with "."),
// or a user other than the current one. kCFPreferencesCurrentApplication names the running program.
std::string domainFilePath(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName);

// The user's domain of the application for any host (the one of the ...AppValue calls).
inline std::string appDomainFilePath(CFStringRef applicationID) {
    return domainFilePath(applicationID, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

} // namespace cf::prefs
