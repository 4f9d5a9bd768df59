// CMItemData.cpp - the title, command ID, attribute and modifier bits and submenu of a command record.
#include "CMItemData.h"

#include "AEText.h"

#include <ContextualMenuPlugins.h>

namespace {

// Writes through the pointer only when the caller asked for that output.
template <typename T> void setIfWanted(T* out, T value) {
    if (out)
        *out = value;
}

// Copies the first 4 bytes of the item's data into *out (or a scratch value when out is null).
OSStatus copyFourBytes(const AEDesc* item, UInt32* out) {
    // The scratch value lets the data copy run, and its status be reported, even when the caller
    // does not want the value.
    UInt32 scratch = 0;
    return AEGetDescData(item, out ? out : &scratch, sizeof(UInt32));
}

} // namespace

OSStatus ExtractCMItemData(const AEDesc* record, CFStringRef* outTitle, UInt32* outCommandID,
                           UInt32* outAttributes, UInt32* outModifiers, Boolean* outHasSubmenu,
                           AEDesc* outSubmenu) {
    // All outputs are reset before the record is checked, so they hold defined values even on
    // paramErr.
    setIfWanted<CFStringRef>(outTitle, nullptr);
    setIfWanted<UInt32>(outCommandID, 0);
    setIfWanted<Boolean>(outHasSubmenu, false);
    if (outSubmenu) {
        outSubmenu->descriptorType = typeNull;
        outSubmenu->dataHandle = nullptr;
    }
    setIfWanted<UInt32>(outAttributes, 0);
    setIfWanted<UInt32>(outModifiers, 0);

    if (!record)
        return paramErr;
    long count = 0;
    OSStatus status = AECountItems(record, &count);
    if (status != noErr)
        return status;
    // An empty record is a success that leaves every output at its default.
    if (count < 1)
        return noErr;

    // Apple event lists are indexed from 1.
    for (long index = 1; index <= count; ++index) {
        AEKeyword key = 0;
        AEDesc item = {typeNull, nullptr};
        status = AEGetNthDesc(record, index, typeWildCard, &key, &item);
        // A failed fetch skips that item; its error stays in status only until a later step
        // overwrites it.
        if (status != noErr)
            continue;
        switch (key) {
        case keyContextualMenuName:
            if (outTitle) {
                // A repeated 'pnam' releases the earlier title, so the last one wins.
                if (*outTitle)
                    CFRelease(*outTitle);
                *outTitle = CreateCFStringFromAEDesc(&item);
            }
            break;
        case keyContextualMenuCommandID:
            status = copyFourBytes(&item, outCommandID);
            break;
        case keyContextualMenuAttributes:
            status = copyFourBytes(&item, outAttributes);
            break;
        case keyContextualMenuModifiers:
            status = copyFourBytes(&item, outModifiers);
            break;
        case keyContextualMenuSubmenu:
            if (outSubmenu) {
                // A later 'cmsb' replaces an earlier one, which would otherwise leak.
                if (outSubmenu->dataHandle)
                    AEDisposeDesc(outSubmenu);
                *outSubmenu = item;
                setIfWanted<Boolean>(outHasSubmenu, true);
                // The descriptor now belongs to outSubmenu, so it must skip the dispose below.
                continue;
            }
            break;
        default:
            break;
        }
        // Every other fetched item is disposed of here, including the title's source, which the
        // conversion left untouched.
        AEDisposeDesc(&item);
    }
    return status;
}
