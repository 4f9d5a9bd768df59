// FolderLocations.cpp - the one table of special-folder locations, following the XDG base directories.
#include "carbon/FolderLocations.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace carbon {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string home() {
    std::string value = environment("HOME");
    if (!value.empty())
        return value;
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "/";
}

std::string orDefault(const char* variable, const std::string& fallback) {
    std::string value = environment(variable);
    return value.empty() ? fallback : value;
}

// The non-empty entries of a colon-separated list, or of `fallback` when the variable is unset.
std::vector<std::string> searchList(const char* variable, const std::string& fallback) {
    std::string list = orDefault(variable, fallback);
    std::vector<std::string> entries;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            entries.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    if (entries.empty())
        entries.push_back(fallback.substr(0, fallback.find(':')));
    return entries;
}

std::string userData() {
    return orDefault("XDG_DATA_HOME", home() + "/.local/share");
}
std::string userConfig() {
    return orDefault("XDG_CONFIG_HOME", home() + "/.config");
}
std::string userCache() {
    return orDefault("XDG_CACHE_HOME", home() + "/.cache");
}
// One folder however it is written ("/usr/local/share/", "/usr/local//share").
bool samePath(const std::string& a, const std::string& b) {
    auto normal = [](const std::string& path) {
        std::string text = std::filesystem::path(path).lexically_normal().string();
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        return text;
    };
    return normal(a) == normal(b);
}

// The session's data folder that is `preferred` when it lists that one, else `fallback` of its list.
std::string dataDir(const char* preferred, bool fallbackToFirst) {
    std::vector<std::string> dirs = searchList("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    for (const std::string& dir : dirs)
        if (samePath(dir, preferred))
            return dir;
    return fallbackToFirst ? dirs.front() : dirs.back();
}

// The all-users folder is where an install for every user puts its data (/usr/local/share), wherever
// the session lists it: desktops put their own folders first. The system's is the distribution's
// (/usr/share), which need not be last either. A session that lists neither gets its first and its
// last folder. With a one-entry list both are the same folder.
std::string localDataDir() {
    return dataDir("/usr/local/share", true);
}
std::string systemDataDir() {
    return dataDir("/usr/share", false);
}
// Plug-ins are code for one architecture, which a distribution keeps in its architecture's library folder
// (/usr/lib/x86_64-linux-gnu on Debian), not among the shared data: the folder beside the system's data
// folder (/usr/share) named by MACPLATFORM_ARCH_LIBDIR, the build's "lib/<multiarch triplet>".
std::string systemArchLibraryDir() {
    std::string data = std::filesystem::path(systemDataDir()).lexically_normal().string();
    while (data.size() > 1 && data.back() == '/')
        data.pop_back();
    return (std::filesystem::path(data).parent_path() / MACPLATFORM_ARCH_LIBDIR).string();
}
std::string firstConfigDir() {
    return searchList("XDG_CONFIG_DIRS", "/etc/xdg").front();
}
std::string lastConfigDir() {
    return searchList("XDG_CONFIG_DIRS", "/etc/xdg").back();
}
std::string temporary() {
    return orDefault("TMPDIR", "/tmp");
}

using Resolver = std::string (*)();

struct Location {
    OSType folderType;
    Resolver user;
    Resolver local;
    Resolver system;
};

// Every special folder of every domain. A null resolver means the folder does not exist there.
const Location kLocations[] = {
    {kContextualMenuItemsFolderType, [] { return userData() + "/contextual-menu-items"; },
     [] { return localDataDir() + "/contextual-menu-items"; },
     [] { return systemArchLibraryDir() + "/contextual-menu-items"; }},
    {kPreferencesFolderType, [] { return userConfig() + "/preferences"; },
     [] { return firstConfigDir() + "/preferences"; }, [] { return lastConfigDir() + "/preferences"; }},
    {kApplicationSupportFolderType, userData, localDataDir, systemDataDir},
    {kDomainLibraryFolderType, userData, localDataDir, systemDataDir},
    {kTemporaryFolderType, temporary, temporary, temporary},
    {kChewableItemsFolderType, temporary, temporary, temporary},
    {kCachedDataFolderType, userCache, [] { return std::string("/var/cache"); },
     [] { return std::string("/var/cache"); }},
    {kCurrentUserFolderType, home, nullptr, nullptr},
    {kDesktopFolderType, [] { return home() + "/Desktop"; }, nullptr, nullptr},
    {kDocumentsFolderType, [] { return home() + "/Documents"; }, nullptr, nullptr},
    {kTrashFolderType, [] { return userData() + "/Trash/files"; }, nullptr, nullptr},
};

} // namespace

std::optional<std::string> folderLocation(FolderDomain domain, OSType folderType) {
    for (const Location& location : kLocations) {
        if (location.folderType != folderType)
            continue;
        Resolver resolver = domain == FolderDomain::user    ? location.user
                            : domain == FolderDomain::local ? location.local
                                                            : location.system;
        if (!resolver)
            return std::nullopt;
        return resolver();
    }
    return std::nullopt;
}

} // namespace carbon
