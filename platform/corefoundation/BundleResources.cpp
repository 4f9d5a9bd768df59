// BundleResources.cpp - finding a bundle's resources by name, type and subfolder.
#include "corefoundation/BundleObject.h"
#include "corefoundation/CFInternal.h"

#include <CoreFoundation/CFArray.h>

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Returns the bundle only when the runtime type check passes, and every public function below
// bails out when it gets NULL.
__CFBundle* bundleOf(CFBundleRef bundle) {
    return cf::isType(bundle, cf::kBundleTypeID) ? bundle : nullptr;
}

// A type may be given as "png" or ".png".
std::string extensionOf(CFStringRef type) {
    std::string extension = type ? cf::utf8(type) : std::string();
    // Only one leading dot is dropped, so ".png" and "png" both give "png". A NULL type gives an
    // empty extension, which callers treat as no filter.
    if (!extension.empty() && extension.front() == '.')
        extension.erase(0, 1);
    return extension;
}

std::string joined(const std::string& folder, const std::string& subFolder) {
    return subFolder.empty() ? folder : folder + "/" + subFolder;
}

// Unlocalised resources first, then the localisation folders a bundle commonly carries.
std::vector<std::string> searchFolders(__CFBundle* bundle, CFStringRef subDirName) {
    std::string resources = bundle->resourcesFolder();
    std::string subFolder = subDirName ? cf::utf8(subDirName) : std::string();
    // Search order for Resources folder "R", subfolder "img" and development region "fr": R/img,
    // R/Base.lproj/img, R/fr.lproj/img, R/en.lproj/img, R/English.lproj/img. The first entry is
    // always the unlocalised folder.
    std::vector<std::string> folders{joined(resources, subFolder)};
    std::vector<std::string> regions{"Base"};
    CFTypeRef region = CFDictionaryGetValue(bundle->infoDictionary.get(), kCFBundleDevelopmentRegionKey);
    if (region && CFGetTypeID(region) == CFStringGetTypeID())
        regions.push_back(cf::utf8(static_cast<CFStringRef>(region)));
    regions.insert(regions.end(), {"en", "English"});
    for (const std::string& name : regions)
        folders.push_back(joined(resources + "/" + name + ".lproj", subFolder));
    return folders;
}

bool exists(const std::string& path) {
    struct stat info;
    // Any existing item counts, folders included.
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

extern "C" {

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName) {
    __CFBundle* object = bundleOf(bundle);
    if (!object || !resourceName)
        return nullptr;
    std::string file = cf::utf8(resourceName);
    // Name "icon" with type ".png" looks for "icon.png"; with no type the name is used as it
    // stands.
    std::string extension = extensionOf(resourceType);
    if (!extension.empty())
        file += "." + extension;
    // An empty name with no type would only name the folder itself, so it is refused.
    if (file.empty())
        return nullptr;
    // The first folder that holds the file wins, so an unlocalised copy hides any localised one.
    for (const std::string& folder : searchFolders(object, subDirName)) {
        std::string path = folder + "/" + file;
        if (exists(path))
            return cf::createURLForPath(path);
    }
    return nullptr;
}

CFArrayRef CFBundleCopyResourceURLsOfType(CFBundleRef bundle, CFStringRef resourceType,
                                          CFStringRef subDirName) {
    __CFBundle* object = bundleOf(bundle);
    if (!object)
        return nullptr;
    CFMutableArrayRef urls = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    // Only the unlocalised folder is listed here; the .lproj folders are not searched.
    std::string folder = searchFolders(object, subDirName).front();
    std::string extension = extensionOf(resourceType);
    DIR* dir = ::opendir(folder.c_str());
    // A missing or unreadable folder yields an empty array, not NULL.
    if (!dir)
        return urls;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (!extension.empty()) {
            // Compares the text after the last dot, case-sensitively: "a.tar.gz" matches "gz" but
            // not "tar.gz", and a name whose only dot comes first, such as ".png", never matches.
            size_t dot = name.rfind('.');
            if (dot == std::string::npos || dot == 0 ||
                name.compare(dot + 1, std::string::npos, extension) != 0)
                continue;
        }
        CFURLRef url = cf::createURLForPath(folder + "/" + name);
        if (url) {
            // The array retains the URL, so the +1 reference from createURLForPath is dropped
            // here.
            CFArrayAppendValue(urls, url);
            CFRelease(url);
        }
    }
    ::closedir(dir);
    return urls;
}

CFURLRef CFBundleCopyResourceURLInDirectory(CFURLRef bundleURL, CFStringRef resourceName,
                                            CFStringRef resourceType, CFStringRef subDirName) {
    // A temporary bundle for the URL. The resource URL is a separate object, so the bundle can be
    // released before it is returned.
    CFBundleRef bundle = CFBundleCreate(nullptr, bundleURL);
    if (!bundle)
        return nullptr;
    CFURLRef url = CFBundleCopyResourceURL(bundle, resourceName, resourceType, subDirName);
    CFRelease(bundle);
    return url;
}

} // extern "C"
