// Bundle.cpp - CFBundle: creation, the main bundle, identity and the Info.plist values.
#include "corefoundation/BundleObject.h"
#include "corefoundation/CFInternal.h"

#include <CoreFoundation/CFDictionary.h>

#include <climits>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
// The Info.plist keys, exported with C linkage as constant strings so C callers can look values up
// with them.
const CFStringRef kCFBundleInfoDictionaryVersionKey = CFSTR("CFBundleInfoDictionaryVersion");
const CFStringRef kCFBundleExecutableKey = CFSTR("CFBundleExecutable");
const CFStringRef kCFBundleIdentifierKey = CFSTR("CFBundleIdentifier");
const CFStringRef kCFBundleVersionKey = CFSTR("CFBundleVersion");
const CFStringRef kCFBundleDevelopmentRegionKey = CFSTR("CFBundleDevelopmentRegion");
const CFStringRef kCFBundleNameKey = CFSTR("CFBundleName");
const CFStringRef kCFBundleLocalizationsKey = CFSTR("CFBundleLocalizations");
}

namespace {

// stat follows symbolic links, so a link to a folder counts as a folder.
bool isDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A folder with a Contents subfolder is laid out as on macOS; any other folder is flat, with its
// files in the folder itself.
__CFBundle::Layout layoutOf(const std::string& folder) {
    return isDirectory(folder + "/Contents") ? __CFBundle::Layout::contents : __CFBundle::Layout::flat;
}

// Anything that is not a bundle gives nullptr, which each function below turns into a null or
// empty result.
__CFBundle* bundleOf(CFBundleRef bundle) {
    return cf::isType(bundle, cf::kBundleTypeID) ? bundle : nullptr;
}

std::string runningProgram() {
    char buffer[PATH_MAX];
    // readlink writes no terminating NUL, so one byte is kept free and only the returned length is
    // used; a failure (-1) gives an empty string.
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string parentOf(const std::string& path) {
    size_t slash = path.rfind('/');
    // "/usr/bin/app" gives "/usr/bin"; "/app" (slash at 0) and a path with no slash both give "/".
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

__CFBundle* makeMainBundle() {
    std::string program = runningProgram();
    // Without a program path, the working directory becomes a flat bundle; if that lookup fails,
    // the error code is ignored and the path is empty.
    if (program.empty()) {
        std::error_code ignored;
        return cf::registeredBundle(std::filesystem::current_path(ignored).string(),
                                    __CFBundle::Layout::flat);
    }
    std::string programFolder = parentOf(program);
    constexpr std::string_view kExecutablesSuffix = "/Contents/MacOS";
    __CFBundle* bundle;
    // "/opt/Foo.app/Contents/MacOS/foo" gives the folder "/opt/Foo.app/Contents/MacOS", so the
    // bundle is "/opt/Foo.app" with the contents layout; the size check keeps the bundle path from
    // being empty.
    if (programFolder.size() > kExecutablesSuffix.size() && programFolder.ends_with(kExecutablesSuffix))
        bundle =
            cf::registeredBundle(programFolder.substr(0, programFolder.size() - kExecutablesSuffix.size()),
                                 __CFBundle::Layout::contents);
    else
        bundle = cf::registeredBundle(programFolder, __CFBundle::Layout::flat);
    std::lock_guard lock(bundle->loadMutex);
    // The executable is the running program itself, whatever Info.plist names.
    bundle->executableOverride = program;
    bundle->loaded = true; // the program is its own code
    return bundle;
}

} // namespace

extern "C" {

CFTypeID CFBundleGetTypeID(void) {
    return cf::kBundleTypeID;
}

CFBundleRef CFBundleGetMainBundle(void) {
    // A function-local static is built once, even when threads race on the first call, and is
    // never released; callers do not own it.
    static __CFBundle* mainBundle = makeMainBundle();
    return mainBundle;
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
    auto folder = cf::folderPathOfURL(bundleURL);
    if (!folder || !isDirectory(*folder))
        return nullptr;
    __CFBundle* bundle = cf::registeredBundle(*folder, layoutOf(*folder));
    // The caller owns one reference under the Create rule, unlike CFBundleGetMainBundle, whose
    // result is not retained.
    CFRetain(bundle);
    return bundle;
}

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID) {
    if (!bundleID)
        return nullptr;
    // Building the main bundle registers it, so its identifier can be found here.
    CFBundleGetMainBundle(); // the main bundle counts even before anyone asked for it
    return cf::findRegisteredBundle([bundleID](__CFBundle* bundle) {
        CFStringRef identifier = CFBundleGetIdentifier(bundle);
        // Bundles without a string identifier never match.
        return identifier && CFEqual(identifier, bundleID);
    });
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
    __CFBundle* object = bundleOf(bundle);
    // Copy rule: the URL is retained for the caller.
    return object && object->url ? static_cast<CFURLRef>(CFRetain(object->url.get())) : nullptr;
}

CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle) {
    __CFBundle* object = bundleOf(bundle);
    // Get rule: the dictionary stays owned by the bundle and is not retained.
    return object ? object->infoDictionary.get() : nullptr;
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
    CFDictionaryRef info = CFBundleGetInfoDictionary(bundle);
    // A null key gives nullptr instead of being passed to CFDictionaryGetValue.
    return info && key ? CFDictionaryGetValue(info, key) : nullptr;
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) {
    CFTypeRef identifier = CFBundleGetValueForInfoDictionaryKey(bundle, kCFBundleIdentifierKey);
    return identifier && CFGetTypeID(identifier) == CFStringGetTypeID() ? static_cast<CFStringRef>(identifier)
                                                                        : nullptr;
}

void CFBundleGetPackageInfo(CFBundleRef bundle, UInt32* packageType, UInt32* packageCreator) {
    constexpr UInt32 kUnknownCode = 0x3F3F3F3F; // "????"
    auto code = [bundle](CFStringRef key) -> UInt32 {
        CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundle, key);
        if (!value || CFGetTypeID(value) != CFStringGetTypeID())
            return kUnknownCode;
        std::string text = cf::utf8(static_cast<CFStringRef>(value));
        // The length is counted in UTF-8 bytes, so a code with a non-ASCII character is longer
        // than 4 and gives the unknown code.
        if (text.size() != 4)
            return kUnknownCode;
        // "APPL" packs big-endian: 0x41<<24 | 0x50<<16 | 0x50<<8 | 0x4C = 0x4150504C.
        return (UInt32(UInt8(text[0])) << 24) | (UInt32(UInt8(text[1])) << 16) |
               (UInt32(UInt8(text[2])) << 8) | UInt32(UInt8(text[3]));
    };
    if (packageType)
        *packageType = code(CFSTR("CFBundlePackageType"));
    if (packageCreator)
        *packageCreator = code(CFSTR("CFBundleSignature"));
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle) {
    __CFBundle* object = bundleOf(bundle);
    if (!object)
        return nullptr;
    auto path = object->executablePath();
    struct stat info;
    // A missing file or a folder at the executable path gives null.
    if (!path || ::stat(path->c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return nullptr;
    return cf::createURLForPath(*path);
}

CFURLRef CFBundleCopyAuxiliaryExecutableURL(CFBundleRef bundle, CFStringRef executableName) {
    __CFBundle* object = bundleOf(bundle);
    if (!object || !executableName)
        return nullptr;
    std::string name = cf::utf8(executableName);
    // An empty name is refused, and so is a name with a slash, which keeps the path inside the
    // executables folder.
    if (name.empty() || name.find('/') != std::string::npos)
        return nullptr;
    std::string path = object->executablesFolder() + "/" + name;
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return nullptr;
    // An application carried inside another (Contents/MacOS/Helper.app) is a folder.
    if (S_ISDIR(info.st_mode))
        return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                       static_cast<CFIndex>(path.size()), true);
    return cf::createURLForPath(path);
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
    __CFBundle* object = bundleOf(bundle);
    if (!object)
        return nullptr;
    std::string folder = object->resourcesFolder();
    // The URL is marked as a folder, and the folder's existence is not checked.
    return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(folder.data()),
                                                   static_cast<CFIndex>(folder.size()), true);
}

} // extern "C"
