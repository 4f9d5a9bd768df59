// PluginList.cpp - listing the Contextual Menu Items folders and checking a bundle's architectures.
#include "PluginList.h"

#include "HostArchitecture.h"

#include <Carbon/Folders.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Catalog entries read per call.
constexpr ItemCount kBulkCount = 10;

bool hasExtension(CFURLRef url, CFStringRef extension) {
    // A URL with no extension gives a null copy, which counts as no match.
    CFRetainPtr<CFStringRef> itemExtension = adoptCF(CFURLCopyPathExtension(url));
    return itemExtension &&
           CFStringCompare(itemExtension.get(), extension, kCFCompareCaseInsensitive) == kCFCompareEqualTo;
}

bool isWantedKind(const FSCatalogInfo& info, UInt32 itemKind) {
    bool isFolder = (info.nodeFlags & kFSNodeIsDirectoryMask) != 0;
    if (itemKind == kItemKindNotFolders)
        return !isFolder;
    if (itemKind == kItemKindFolders)
        return isFolder;
    // kItemKindAll and any other unknown value accept every item.
    return true;
}

} // namespace

CFMutableArrayRef CreateItemURLArrayForDirectory(const FSRef* folder, UInt32 itemKind,
                                                 CFStringRef extension) {
    CFRetainPtr<CFMutableArrayRef> items =
        adoptCF(CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
    if (!items || !folder)
        return nullptr;
    FSIterator iterator = nullptr;
    if (FSOpenIterator(folder, kFSIterateFlat, &iterator) != noErr)
        return nullptr;

    bool wantsKind = itemKind == kItemKindNotFolders || itemKind == kItemKindFolders;
    // Node flags are fetched only when the kind filter needs them; otherwise the catalog call
    // reads no catalog data and returns just the FSRefs.
    FSCatalogInfoBitmap whichInfo = wantsKind ? kFSCatInfoNodeFlags : kFSCatInfoNone;
    // The buffers hold one batch of up to kBulkCount entries and are reused for each call.
    FSCatalogInfo infos[kBulkCount] = {};
    FSRef refs[kBulkCount];
    OSErr status;
    do {
        ItemCount count = 0;
        status = FSGetCatalogInfoBulk(iterator, kBulkCount, &count, nullptr, whichInfo, infos, refs, nullptr,
                                      nullptr);
        // errFSNoMoreItems can arrive with a last partial batch, so that batch is still processed;
        // the loop then ends because the status is not noErr. Any other error stops the listing,
        // but the URLs gathered so far are still returned.
        if (status != noErr && status != errFSNoMoreItems)
            break;
        // The i < kBulkCount test keeps the index inside the buffers even if the reported count
        // were larger.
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
    // leakRef hands the array's single reference to the caller, who must release it.
    return items.leakRef();
}

namespace {

CFStringRef copyOf(CFStringRef constant) {
    // Every reason is returned with a +1 reference, so the caller can release a constant reason
    // the same way as a formatted one.
    return static_cast<CFStringRef>(CFRetain(constant));
}

} // namespace

CFStringRef CopyPluginUnloadableReason(CFURLRef bundleURL) {
    if (!bundleURL)
        return copyOf(CFSTR("no bundle was given"));
    CFRetainPtr<CFBundleRef> bundle = adoptCF(CFBundleCreate(kCFAllocatorDefault, bundleURL));
    if (!bundle)
        return copyOf(CFSTR("it is not a bundle folder"));
    CFDictionaryRef info = CFBundleGetInfoDictionary(bundle.get());
    // An info dictionary that is missing or empty is treated the same way, as an unusable
    // Info.plist.
    if (!info || CFDictionaryGetCount(info) == 0)
        return copyOf(CFSTR("its Contents/Info.plist is missing or is not a property list"));
    CFTypeRef executableName = CFBundleGetValueForInfoDictionaryKey(bundle.get(), kCFBundleExecutableKey);
    if (!executableName || CFGetTypeID(executableName) != CFStringGetTypeID())
        return copyOf(CFSTR("its Info.plist names no executable (CFBundleExecutable)"));
    CFRetainPtr<CFURLRef> executable = adoptCF(CFBundleCopyExecutableURL(bundle.get()));
    if (!executable)
        return CFStringCreateWithFormat(kCFAllocatorDefault, nullptr,
                                        CFSTR("its executable Contents/MacOS/%@ is missing"),
                                        static_cast<CFStringRef>(executableName));
    // The executable's architectures come back as CFNumbers. A null array gives a count of 0,
    // which falls through to the no-code reason. For example, a bundle that lists only x86_64
    // yields that reason when this process runs as arm64.
    CFRetainPtr<CFArrayRef> architectures = adoptCF(CFBundleCopyExecutableArchitectures(bundle.get()));
    CFIndex count = architectures ? CFArrayGetCount(architectures.get()) : 0;
    for (CFIndex i = 0; i < count; ++i) {
        auto number = static_cast<CFNumberRef>(CFArrayGetValueAtIndex(architectures.get(), i));
        SInt32 architecture = 0;
        if (number && CFGetTypeID(number) == CFNumberGetTypeID() &&
            CFNumberGetValue(number, kCFNumberSInt32Type, &architecture) &&
            architecture == kHostExecutableArchitecture)
            return nullptr;
    }
    return copyOf(CFSTR("its executable holds no code for this processor"));
}

Boolean IsPluginLoadable(CFURLRef bundleURL) {
    // The reason is adopted only so that it is released; its existence alone decides the answer.
    CFRetainPtr<CFStringRef> reason = adoptCF(CopyPluginUnloadableReason(bundleURL));
    return !reason;
}

namespace {

void logLeftOut(CFURLRef bundleURL, CFStringRef reason) {
    CFRetainPtr<CFStringRef> path = adoptCF(CFURLCopyFileSystemPath(bundleURL, kCFURLPOSIXPathStyle));
    CFRetainPtr<CFStringRef> line = adoptCF(CFStringCreateWithFormat(
        kCFAllocatorDefault, nullptr, CFSTR("BuildCMPluginList: left out %@: %@\n"), path.get(), reason));
    char buffer[2048];
    // Nothing is printed when the line cannot be made or its UTF-8 form does not fit in the
    // 2048-byte buffer.
    if (line && CFStringGetCString(line.get(), buffer, sizeof buffer, kCFStringEncodingUTF8)) {
        std::fputs(buffer, stdout);
        std::fflush(stdout);
    }
}

} // namespace

CFMutableArrayRef BuildCMPluginList(CFMutableArrayRef unloadable) {
    CFMutableArrayRef plugins = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
    if (!plugins)
        return nullptr;
    // The order user, local, then system sets the order of the result. With kDontCreateFolder, a
    // domain that has no such folder is skipped.
    static const FSVolumeRefNum kDomains[] = {kUserDomain, kLocalDomain, kSystemDomain};
    std::vector<FSRef> listedFolders;
    for (FSVolumeRefNum domain : kDomains) {
        FSRef folder;
        if (FSFindFolder(domain, kContextualMenuItemsFolderType, kDontCreateFolder, &folder) != noErr)
            continue;
        // Two domains can resolve to one folder (a one-entry data-folder list, a link): its plug-ins
        // are one set, listed once.
        bool seen = std::any_of(listedFolders.begin(), listedFolders.end(), [&folder](const FSRef& listed) {
            return FSCompareFSRefs(&listed, &folder) == noErr;
        });
        if (seen)
            continue;
        // The folder is recorded before it is listed, so it is still treated as seen even when
        // listing it fails.
        listedFolders.push_back(folder);
        CFRetainPtr<CFMutableArrayRef> listed =
            adoptCF(CreateItemURLArrayForDirectory(&folder, kItemKindFolders, CFSTR("plugin")));
        if (!listed)
            continue;
        CFIndex count = CFArrayGetCount(listed.get());
        for (CFIndex i = 0; i < count; ++i) {
            auto url = static_cast<CFURLRef>(CFArrayGetValueAtIndex(listed.get(), i));
            CFRetainPtr<CFStringRef> reason = adoptCF(CopyPluginUnloadableReason(url));
            // Each listed bundle goes either into the result or into the log line and the optional
            // unloadable array, never both.
            if (!reason) {
                CFArrayAppendValue(plugins, url);
                continue;
            }
            logLeftOut(url, reason.get());
            if (unloadable)
                CFArrayAppendValue(unloadable, url);
        }
    }
    // The caller owns the returned array.
    return plugins;
}
