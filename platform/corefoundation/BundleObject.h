// BundleObject.h - the object behind CFBundleRef and CFPlugInRef, and the bundle registry (internal).
#pragma once

#include "corefoundation/CFRuntime.h"

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>

struct __CFBundle final : cf::Object {
    // Where Info.plist, the executables and the resources sit inside the folder.
    enum class Layout {
        contents, // Name.ext/Contents/{Info.plist,MacOS,Resources}
        flat      // everything in the folder itself (a program's folder)
    };

    __CFBundle(std::string path, Layout layout);

    CFTypeID typeID() const override { return cf::kBundleTypeID; }
    std::string describe() const override;

    const std::string path; // absolute, without a trailing "/"
    const Layout layout;
    CFRetainPtr<CFURLRef> url;
    CFRetainPtr<CFDictionaryRef> infoDictionary;   // never NULL
    std::optional<std::string> executableOverride; // the main bundle's running program

    std::string infoPlistPath() const;
    std::string executablesFolder() const;
    std::string resourcesFolder() const;
    // Contents/MacOS/<CFBundleExecutable>; nullopt when the key is missing or not a plain name.
    std::optional<std::string> executablePath() const;

    // Guards the loading state below.
    std::mutex loadMutex;
    void* library = nullptr;
    bool loaded = false;
};

namespace cf {

// The bundle for a folder (absolute, normalized path), made and registered on first use. The registry
// keeps every bundle for the life of the process, so Get calls may hand them out. Borrowed.
__CFBundle* registeredBundle(const std::string& folder, __CFBundle::Layout layout);

// The first registered bundle, in creation order, for which `matches` is true; NULL when none.
__CFBundle* findRegisteredBundle(const std::function<bool(__CFBundle*)>& matches);

// The folder of a file URL, made absolute and normal; nullopt for a non-file URL.
std::optional<std::string> folderPathOfURL(CFURLRef url);

// A file URL for an absolute path (+1); a directory URL when the item is a folder.
CFURLRef createURLForPath(const std::string& path);

} // namespace cf
