// CraftedBundle.h - lays out small bundles on disk for tests, with a chosen Info.plist and executable.
#pragma once

#include "TempHome.h"

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFURL.h>

#include <filesystem>
#include <optional>
#include <string>

namespace bundletest {

// An XML Info.plist whose dictionary holds `entries` (already written as <key>/<value> pairs).
inline std::string infoPlist(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>" +
           entries + "</dict></plist>\n";
}

// folder/Contents/Info.plist (when given) and folder/Contents/MacOS/exe (when given).
inline void layOut(const std::filesystem::path& folder, const std::optional<std::string>& plist,
                   const std::optional<std::string>& executable = std::nullopt,
                   const std::string& executableName = "exe") {
    std::filesystem::create_directories(folder / "Contents");
    if (plist)
        testsupport::writeFile(folder / "Contents/Info.plist", *plist);
    if (executable)
        testsupport::writeFile(folder / "Contents/MacOS" / executableName, *executable);
}

inline CFRetainPtr<CFURLRef> urlFor(const std::filesystem::path& path, bool isDirectory = true) {
    std::string text = path.string();
    return adoptCF(CFURLCreateFromFileSystemRepresentation(nullptr,
                                                           reinterpret_cast<const UInt8*>(text.data()),
                                                           static_cast<CFIndex>(text.size()), isDirectory));
}

inline CFRetainPtr<CFBundleRef> bundleAt(const std::filesystem::path& path) {
    return adoptCF(CFBundleCreate(nullptr, urlFor(path).get()));
}

// The file system path of a file URL, "" for NULL.
inline std::string pathOf(CFURLRef url) {
    if (!url)
        return "";
    char buffer[4096];
    if (!CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(buffer), sizeof buffer))
        return "<bad>";
    return buffer;
}

inline std::string text(CFStringRef string) {
    char buffer[1024];
    return string && CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "";
}

} // namespace bundletest
