// PreferencesLocation.cpp - maps an application ID, user and host to a preferences file.
#include "corefoundation/PreferencesLocation.h"

#include "corefoundation/CFInternal.h"
#include "corefoundation/CFRuntime.h"

#include <CoreFoundation/CFPreferences.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

// These are compared with CFEqual, so any caller's string with the same text acts as the constant.
const CFStringRef kCFPreferencesAnyApplication = CFSTR("kCFPreferencesAnyApplication");
const CFStringRef kCFPreferencesCurrentApplication = CFSTR("kCFPreferencesCurrentApplication");
const CFStringRef kCFPreferencesAnyHost = CFSTR("kCFPreferencesAnyHost");
const CFStringRef kCFPreferencesCurrentHost = CFSTR("kCFPreferencesCurrentHost");
const CFStringRef kCFPreferencesAnyUser = CFSTR("kCFPreferencesAnyUser");
const CFStringRef kCFPreferencesCurrentUser = CFSTR("kCFPreferencesCurrentUser");

namespace cf::prefs {
namespace {

// Room is left for the ".plist.corrupt.N" and temporary-file suffixes within NAME_MAX.
constexpr size_t kMaxDomainNameLength = 200;

// The shared domain gets a name no application ID can take, since those may not start with ".".
constexpr const char* kAnyApplicationFileName = ".GlobalPreferences";

// For example "MyApp" passes, while "", ".MyApp", "a/b" or a 201-character name fail.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name.size() <= kMaxDomainNameLength && name.front() != '.' &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

// HOME counts only when it is an absolute path. Otherwise the password database is used, then "",
// which makes preferencesFolder answer "/.config/preferences" when XDG_CONFIG_HOME is also unset.
std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

std::string currentProgramName() {
    char target[PATH_MAX];
    // readlink adds no terminator, so the returned length bounds the string. On failure the glibc
    // short invocation name is used.
    ssize_t length = ::readlink("/proc/self/exe", target, sizeof target - 1);
    if (length <= 0)
        return program_invocation_short_name;
    std::string path(target, static_cast<size_t>(length));
    // When there is no slash, rfind's npos plus 1 wraps to 0, so the whole text is kept.
    return path.substr(path.rfind('/') + 1);
}

bool isCurrentUser(CFStringRef userName) {
    // kCFPreferencesAnyUser and any other user's name fail here, so their domains are never
    // served.
    if (CFEqual(userName, kCFPreferencesCurrentUser))
        return true;
    passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_name && utf8(userName) == entry->pw_name;
}

// Another machine sharing the home folder keeps its own per-host values.
std::string hostFileSuffix() {
    char name[HOST_NAME_MAX + 1] = {};
    // The zeroed buffer and the size - 1 keep the name terminated. A host name that is not a plain
    // file name, such as one starting with ".", falls back to "localhost".
    if (::gethostname(name, sizeof name - 1) != 0 || !isPlainFileName(name))
        return "localhost";
    return name;
}

} // namespace

std::string preferencesFolder() {
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base = config && config[0] == '/' ? std::string(config) : homeFolder() + "/.config";
    return base + "/preferences";
}

std::string domainFilePath(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName) {
    if (!cf::isType(applicationID, CFStringGetTypeID()) || !cf::isType(userName, CFStringGetTypeID()) ||
        !cf::isType(hostName, CFStringGetTypeID()) || !isCurrentUser(userName))
        return {};
    std::string name;
    // The shared domain skips the plain-name check because its file name starts with ".".
    if (CFEqual(applicationID, kCFPreferencesAnyApplication))
        name = kAnyApplicationFileName;
    else {
        name = CFEqual(applicationID, kCFPreferencesCurrentApplication) ? currentProgramName()
                                                                        : utf8(applicationID);
        if (!isPlainFileName(name))
            return {};
    }
    // For "MyApp" the path is <folder>/MyApp.plist, or <folder>/ByHost/MyApp.<host>.plist for the
    // current host; any other host name gives "".
    if (CFEqual(hostName, kCFPreferencesAnyHost))
        return preferencesFolder() + "/" + name + ".plist";
    if (CFEqual(hostName, kCFPreferencesCurrentHost))
        return preferencesFolder() + "/ByHost/" + name + "." + hostFileSuffix() + ".plist";
    return {};
}

} // namespace cf::prefs
