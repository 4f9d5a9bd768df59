// StatusHelper.cpp - the helper row: the installed layout and the installer packages.
#include "StatusController.h"

#include <AppKit/NSBundle.h>
#include <AppKit/NSFileManager.h>
#include <CoreFoundation/CFString.h>
#include <LaunchServices/LaunchServices.h>

#include <cstdlib>

namespace {

// "~" at the start is the home folder as HOME says now.
CFRetainPtr<CFStringRef> expandingTilde(CFStringRef path) {
    if (!CFStringHasPrefix(path, CFSTR("~/")))
        return retainPtr(path);
    const char* home = std::getenv("HOME");
    CFRetainPtr<CFMutableStringRef> expanded = adoptCF(CFStringCreateMutable(nullptr, 0));
    CFStringAppendCString(expanded.get(), home ? home : "", kCFStringEncodingUTF8);
    CFRetainPtr<CFStringRef> rest =
        adoptCF(CFStringCreateWithSubstring(nullptr, path, CFRangeMake(1, CFStringGetLength(path) - 1)));
    CFStringAppend(expanded.get(), rest.get());
    return expanded;
}

CFRetainPtr<CFStringRef> appending(CFStringRef folder, CFStringRef name) {
    return adoptCF(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@%@"), folder, name));
}

void openPackage(CFStringRef name) {
    NSBundle* bundle = NSBundle::mainBundle();
    CFRetainPtr<CFStringRef> package = bundle ? bundle->pathForResource(name, nullptr) : nullptr;
    // A missing package leaves nothing to open. Launch Services hands packages to the system's
    // installer (the desktop's default for a folder would be the file manager).
    if (!package)
        return;
    CFRetainPtr<CFURLRef> url =
        adoptCF(CFURLCreateWithFileSystemPath(nullptr, package.get(), kCFURLPOSIXPathStyle, true));
    if (url)
        LSOpenCFURLRef(url.get(), nullptr);
}

} // namespace

Boolean StatusController::isSelectionHelperInstalled() {
    CFRetainPtr<CFStringRef> folder = expandingTilde(kQuillpickInstallFolder);
    NSFileManager* files = NSFileManager::defaultManager();
    return files->fileExistsAtPath(folder.get()) &&
           files->fileExistsAtPath(appending(folder.get(), CFSTR("Info")).get()) &&
           files->fileExistsAtPath(appending(folder.get(), CFSTR("Quillpick.bundle")).get());
}

void StatusController::installSelectionHelper() {
    openPackage(CFSTR("InstallQLPK.pkg"));
}

void StatusController::removeSelectionHelper() {
    openPackage(CFSTR("RemoveQLPK.mpkg"));
}
