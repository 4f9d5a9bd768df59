// PluginList.cpp - listing the Contextual Menu Items folders and checking a bundle's architectures.
#include "PluginList.h"

#include "HostArchitecture.h"

#include <Carbon/Folders.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFRetainPtr.h>

namespace {

// Catalog entries read per call.
constexpr ItemCount kBulkCount = 10;

bool hasExtension(CFURLRef url, CFStringRef extension)
{
    CFRetainPtr<CFStringRef> itemExtension = adoptCF(CFURLCopyPathExtension(url));
    return itemExtension && CFStringCompare(itemExtension.get(), extension, kCFCompareCaseInsensitive) == kCFCompareEqualTo;
}

bool isWantedKind(const FSCatalogInfo& info, UInt32 itemKind)
{
    bool isFolder = (info.nodeFlags & kFSNodeIsDirectoryMask) != 0;
    if (itemKind == kItemKindNotFolders)
        return !isFolder;
    if (itemKind == kItemKindFolders)
        return isFolder;
    return true;
}

} // namespace

CFMutableArrayRef CreateItemURLArrayForDirectory(const FSRef* folder, UInt32 itemKind, CFStringRef extension)
{
    CFRetainPtr<CFMutableArrayRef> items = adoptCF(CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
    if (!items || !folder)
        return nullptr;
    FSIterator iterator = nullptr;
    if (FSOpenIterator(folder, kFSIterateFlat, &iterator) != noErr)
        return nullptr;

    bool wantsKind = itemKind == kItemKindNotFolders || itemKind == kItemKindFolders;
    FSCatalogInfoBitmap whichInfo = wantsKind ? kFSCatInfoNodeFlags : kFSCatInfoNone;
    FSCatalogInfo infos[kBulkCount] = {};
    FSRef refs[kBulkCount];
    OSErr status;
    do {
        ItemCount count = 0;
        status = FSGetCatalogInfoBulk(iterator, kBulkCount, &count, nullptr, whichInfo, infos, refs, nullptr, nullptr);
        if (status != noErr && status != errFSNoMoreItems)
            break;
        for (ItemCount i = 0; i < count && i < kBulkCount; ++i) {
            if (wantsKind && !isWantedKind(infos[i], itemKind))
                continue;
            CFRetainPtr<CFURLRef> url = adoptCF(CFURLCreateFromFSRef(kCFAllocatorSystemDefault, &refs[i]));
            if (!url)
                continue;
            if (extension && !hasExtension(url.get(), extension))
                continue;
            CFArrayAppendValue(items.get(), url.get());
        }
    } while (status == noErr);

    FSCloseIterator(iterator);
    return items.leakRef();
}

Boolean IsPluginLoadable(CFURLRef bundleURL)
{
    if (!bundleURL)
        return false;
    CFRetainPtr<CFBundleRef> bundle = adoptCF(CFBundleCreate(kCFAllocatorDefault, bundleURL));
    if (!bundle)
        return false;
    CFRetainPtr<CFArrayRef> architectures = adoptCF(CFBundleCopyExecutableArchitectures(bundle.get()));
    if (!architectures)
        return false;
    CFIndex count = CFArrayGetCount(architectures.get());
    for (CFIndex i = 0; i < count; ++i) {
        auto number = static_cast<CFNumberRef>(CFArrayGetValueAtIndex(architectures.get(), i));
        SInt32 architecture = 0;
        if (number && CFGetTypeID(number) == CFNumberGetTypeID()
            && CFNumberGetValue(number, kCFNumberSInt32Type, &architecture) && architecture == kHostExecutableArchitecture)
            return true;
    }
    return false;
}

CFMutableArrayRef BuildCMPluginList(void)
{
    CFMutableArrayRef plugins = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    if (!plugins)
        return nullptr;
    static const FSVolumeRefNum kDomains[] = {kUserDomain, kLocalDomain, kSystemDomain};
    for (FSVolumeRefNum domain : kDomains) {
        FSRef folder;
        if (FSFindFolder(domain, kContextualMenuItemsFolderType, kDontCreateFolder, &folder) != noErr)
            continue;
        CFRetainPtr<CFMutableArrayRef> listed = adoptCF(CreateItemURLArrayForDirectory(&folder, kItemKindFolders, CFSTR("plugin")));
        if (!listed)
            continue;
        CFIndex count = CFArrayGetCount(listed.get());
        for (CFIndex i = 0; i < count; ++i) {
            auto url = static_cast<CFURLRef>(CFArrayGetValueAtIndex(listed.get(), i));
            if (IsPluginLoadable(url))
                CFArrayAppendValue(plugins, url);
        }
    }
    return plugins;
}
