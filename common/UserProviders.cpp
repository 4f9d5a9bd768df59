// UserProviders.cpp - where the user's provider scripts live, and which files there are scripts.
#include "UserProviders.h"

#include "PluginList.h"

#include <Carbon/Files.h>
#include <Carbon/Folders.h>
#include <CoreFoundation/CFRetainPtr.h>

namespace {

// A file counts as a script unless its name is empty, starts with a dot or ends with a tilde:
// "run.sh" is kept, ".hidden" and "run.sh~" are not.
bool isScriptFileName(CFURLRef url) {
    CFRetainPtr<CFStringRef> name = adoptCF(CFURLCopyLastPathComponent(url));
    if (!name || CFStringGetLength(name.get()) == 0)
        return false;
    return !CFStringHasPrefix(name.get(), CFSTR(".")) && !CFStringHasSuffix(name.get(), CFSTR("~"));
}

} // namespace

CFURLRef CopyUserContextProvidersURL(CFStringRef subfolder) {
    FSRef supportFolder;
    // kDontCreateFolder means naming the folder never creates it, so a missing Application Support
    // folder gives null instead of a new folder.
    if (!subfolder ||
        FSFindFolder(kUserDomain, kApplicationSupportFolderType, kDontCreateFolder, &supportFolder) != noErr)
        return nullptr;
    CFRetainPtr<CFURLRef> support = adoptCF(CFURLCreateFromFSRef(kCFAllocatorDefault, &supportFolder));
    if (!support)
        return nullptr;
    // Passing true marks each component as a folder, so the next append lands inside it.
    CFRetainPtr<CFURLRef> ours = adoptCF(
        CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, support.get(), CFSTR("keyvane"), true));
    return ours ? CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, ours.get(), subfolder, true)
                : nullptr;
}

CFArrayRef CopyUserContextProviderURLs(CFStringRef subfolder) {
    CFRetainPtr<CFURLRef> folderURL = adoptCF(CopyUserContextProvidersURL(subfolder));
    FSRef folder;
    if (!folderURL || !CFURLGetFSRef(folderURL.get(), &folder))
        return nullptr;
    // kItemKindNotFolders drops subfolders before the name filter runs. A failed listing gives
    // null, as a missing folder does.
    CFRetainPtr<CFMutableArrayRef> listed =
        adoptCF(CreateItemURLArrayForDirectory(&folder, kItemKindNotFolders, nullptr));
    if (!listed)
        return nullptr;
    // A new array the caller releases. The URLs in it are retained by the array callbacks, so they
    // outlive the listing released on return.
    CFMutableArrayRef scripts = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    CFIndex count = CFArrayGetCount(listed.get());
    for (CFIndex index = 0; index < count; ++index) {
        auto url = static_cast<CFURLRef>(CFArrayGetValueAtIndex(listed.get(), index));
        if (isScriptFileName(url))
            CFArrayAppendValue(scripts, url);
    }
    return scripts;
}
