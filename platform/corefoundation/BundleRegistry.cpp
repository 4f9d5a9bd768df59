// BundleRegistry.cpp - one bundle object per folder, kept for the life of the process.
#include "corefoundation/BundleObject.h"
#include "corefoundation/CFInternal.h"
#include "corefoundation/PlistFile.h"

#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFURL.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace {

// Two views of the same bundles: byPath answers lookups by folder string, and inOrder keeps
// creation order for findRegisteredBundle. Both are changed only in registeredBundle, under mutex,
// and no entry is ever removed.
struct Registry {
    std::mutex mutex;
    std::vector<__CFBundle*> inOrder;
    std::unordered_map<std::string, __CFBundle*> byPath;
};

Registry& registry() {
    static Registry* instance = new Registry; // never destroyed: bundles outlive static destructors
    return *instance;
}

CFDictionaryRef emptyDictionary() {
    return CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                              &kCFTypeDictionaryValueCallBacks);
}

// A missing, unreadable or corrupt Info.plist, or one that is not a dictionary, counts as empty.
CFDictionaryRef readInfoDictionary(const std::string& plistPath) {
    // The property list read from the file is owned here. It is handed back when it is a
    // dictionary, and released otherwise so that only the empty replacement escapes.
    CFPropertyListRef plist = cf::createPropertyListFromFile(plistPath);
    if (plist && CFGetTypeID(plist) == CFDictionaryGetTypeID())
        return static_cast<CFDictionaryRef>(plist);
    if (plist)
        CFRelease(plist);
    return emptyDictionary();
}

} // namespace

// url and infoDictionary are set in the body because both are derived from path and layout.
// readInfoDictionary always yields a dictionary, which keeps infoDictionary non-NULL.
__CFBundle::__CFBundle(std::string folder, Layout bundleLayout)
    : path(std::move(folder)), layout(bundleLayout) {
    url = adoptCF(cf::createURLForPath(path));
    infoDictionary = adoptCF(readInfoDictionary(infoPlistPath()));
}

std::string __CFBundle::describe() const {
    return "<CFBundle " + path + ">";
}

std::string __CFBundle::infoPlistPath() const {
    return layout == Layout::contents ? path + "/Contents/Info.plist" : path + "/Info.plist";
}

std::string __CFBundle::executablesFolder() const {
    return layout == Layout::contents ? path + "/Contents/MacOS" : path;
}

std::string __CFBundle::resourcesFolder() const {
    return layout == Layout::contents ? path + "/Contents/Resources" : path;
}

// The override, when set, wins over Info.plist. Otherwise, for CFBundleExecutable "Tool" in a
// contents bundle at "/A/B.app", the result is "/A/B.app/Contents/MacOS/Tool", and a missing or
// non-string key gives nullopt.
std::optional<std::string> __CFBundle::executablePath() const {
    if (executableOverride)
        return executableOverride;
    CFTypeRef name = CFDictionaryGetValue(infoDictionary.get(), kCFBundleExecutableKey);
    if (!name || CFGetTypeID(name) != CFStringGetTypeID())
        return std::nullopt;
    std::string file = cf::utf8(static_cast<CFStringRef>(name));
    // Refusing any slash and the names "." and ".." keeps the result a file directly inside
    // executablesFolder, so "../x" and "sub/x" give nullopt.
    if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..")
        return std::nullopt;
    return executablesFolder() + "/" + file;
}

namespace cf {

// Keys are compared as exact strings, so one folder spelled two ways would get two bundles. The
// layout counts only on first creation; later calls return the existing bundle whatever layout
// they pass.
__CFBundle* registeredBundle(const std::string& folder, __CFBundle::Layout layout) {
    Registry& bundles = registry();
    std::lock_guard lock(bundles.mutex);
    auto found = bundles.byPath.find(folder);
    if (found != bundles.byPath.end())
        return found->second;
    // The bundle is built while the mutex is held, so two first calls for one folder cannot both
    // create an object, though Info.plist is then read under the lock.
    auto* bundle = new __CFBundle(folder, layout); // the registry's reference
    bundles.inOrder.push_back(bundle);
    bundles.byPath.emplace(folder, bundle);
    return bundle;
}

__CFBundle* findRegisteredBundle(const std::function<bool(__CFBundle*)>& matches) {
    Registry& bundles = registry();
    std::vector<__CFBundle*> snapshot;
    {
        // Only the copy is taken under the lock. matches runs unlocked, so it may call
        // registeredBundle itself, and the copied pointers stay valid because bundles are never
        // freed.
        std::lock_guard lock(bundles.mutex);
        snapshot = bundles.inOrder;
    }
    for (__CFBundle* bundle : snapshot) {
        if (matches(bundle))
            return bundle;
    }
    return nullptr;
}

std::optional<std::string> folderPathOfURL(CFURLRef url) {
    if (!url)
        return std::nullopt;
    std::vector<UInt8> buffer(PATH_MAX * 4);
    if (!CFURLGetFileSystemRepresentation(url, true, buffer.data(), static_cast<CFIndex>(buffer.size())))
        return std::nullopt;
    std::filesystem::path path(reinterpret_cast<const char*>(buffer.data()));
    if (path.is_relative()) {
        std::error_code ignored;
        path = std::filesystem::current_path(ignored) / path;
    }
    // lexically_normal folds "." and ".." without touching the disk, and the loop then drops
    // trailing slashes: "/a/./b/" becomes "/a/b", while "/" stays as it is.
    std::string normal = path.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

CFURLRef createURLForPath(const std::string& path) {
    struct stat info;
    // A path that cannot be stat'ed, such as one that does not exist, gets a non-directory URL.
    bool isDirectory = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                   static_cast<CFIndex>(path.size()), isDirectory);
}

} // namespace cf
