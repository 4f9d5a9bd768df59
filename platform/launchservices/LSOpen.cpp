// LSOpen.cpp - LSOpenCFURLRef: applications started, packages to the installer, documents to the desktop.
#include "launchservices/DocumentOpen.h"
#include "launchservices/HelperPrograms.h"
#include "launchservices/ProgramLaunch.h"

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>
#include <LaunchServices/LaunchServices.h>

#include <climits>
#include <filesystem>
#include <string>

namespace {

std::filesystem::path filePathOf(CFURLRef url) {
    char buffer[PATH_MAX];
    // Gives an empty path when the URL cannot be written as a file-system path within PATH_MAX
    // bytes; callers treat an empty path as failure.
    if (!CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(buffer), sizeof buffer))
        return {};
    return buffer;
}

bool isFileURL(CFURLRef url) {
    // A relative URL is resolved against its base first, so its scheme is the base's; the
    // comparison ignores case, so "FILE" passes too.
    CFRetainPtr<CFURLRef> absolute = adoptCF(CFURLCopyAbsoluteURL(url));
    if (!absolute)
        return false;
    CFRetainPtr<CFStringRef> scheme = adoptCF(CFURLCopyScheme(absolute.get()));
    return scheme &&
           CFStringCompare(scheme.get(), CFSTR("file"), kCFCompareCaseInsensitive) == kCFCompareEqualTo;
}

// A folder named *.app, or one whose Info.plist says it is an application.
CFRetainPtr<CFBundleRef> applicationBundleAt(CFURLRef url, const std::filesystem::path& path) {
    std::error_code error;
    // A plain file gives null here before any bundle is made, so it goes on to the package and
    // document tests.
    if (!std::filesystem::is_directory(path, error))
        return nullptr;
    CFRetainPtr<CFBundleRef> bundle = adoptCF(CFBundleCreate(nullptr, url));
    if (!bundle)
        return nullptr;
    // Both fields start at 0 so that they hold a defined value whatever the call writes into them.
    UInt32 packageType = 0;
    UInt32 creator = 0;
    CFBundleGetPackageInfo(bundle.get(), &packageType, &creator);
    if (path.extension() == ".app" || packageType == 'APPL')
        return bundle;
    return nullptr;
}

OSStatus openApplication(CFBundleRef bundle) {
    CFRetainPtr<CFURLRef> executable = adoptCF(CFBundleCopyExecutableURL(bundle));
    if (!executable)
        return kLSNoExecutableErr;
    std::filesystem::path program = filePathOf(executable.get());
    if (program.empty())
        return kLSNoExecutableErr;
    // As on the desktop of origin, an application runs once per user: opening it again is no error.
    if (ls::isProgramRunning(program))
        return noErr;
    // The application's program is started with an empty argument list.
    return ls::launchDetached(program, {});
}

bool isInstallerPackage(const std::filesystem::path& path) {
    std::error_code error;
    // The name is tested first; a plain file named x.pkg is not a package and goes to the
    // desktop's application.
    return (path.extension() == ".pkg" || path.extension() == ".mpkg") &&
           std::filesystem::is_directory(path, error);
}

} // namespace

OSStatus LSOpenCFURLRef(CFURLRef inURL, CFURLRef* outLaunchedURL) {
    // Cleared first, so every failing return leaves the caller NULL.
    if (outLaunchedURL)
        *outLaunchedURL = nullptr;
    // The type is checked before isFileURL, so an object of another type gets paramErr instead of
    // being treated as a URL.
    if (!inURL || CFGetTypeID(inURL) != CFURLGetTypeID() || !isFileURL(inURL))
        return paramErr;
    std::filesystem::path path = filePathOf(inURL);
    std::error_code error;
    // With the error_code overload, a path whose status cannot be read counts as missing and gives
    // fnfErr.
    if (path.empty() || !std::filesystem::exists(path, error))
        return fnfErr;

    OSStatus status;
    // The application test comes first, so a folder x.pkg whose Info.plist gives the package type
    // 'APPL' opens as an application, not in the installer.
    if (CFRetainPtr<CFBundleRef> application = applicationBundleAt(inURL, path))
        status = openApplication(application.get());
    else if (isInstallerPackage(path))
        status = ls::launchDetached(ls::helperProgram(ls::kInstallerName), {path.string()});
    else
        status = ls::openWithAssignedApplication(path);
    if (status == noErr && outLaunchedURL)
        *outLaunchedURL = CFURLCopyAbsoluteURL(inURL);
    return status;
}
