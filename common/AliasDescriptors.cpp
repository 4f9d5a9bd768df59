// AliasDescriptors.cpp - paths to file references, file references to alias descriptors.
#include "AliasDescriptors.h"

#include <Carbon/Aliases.h>
#include <Carbon/MacMemory.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFURL.h>

Boolean FSRefFromPOSIXPath(CFStringRef path, FSRef* ref) {
    if (!path || !ref)
        return false;
    CFRetainPtr<CFURLRef> url =
        adoptCF(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, path, kCFURLPOSIXPathStyle, false));
    // False when no URL can be built from the path or the URL names no existing item.
    return url && CFURLGetFSRef(url.get(), ref);
}

OSErr CreateAliasDescFromFSRef(const FSRef* ref, AEDesc* alias) {
    if (!ref || !alias)
        return paramErr;
    AliasHandle aliasHandle = nullptr;
    // With no base file the alias does not record a relative path.
    OSErr err = FSNewAlias(nullptr, ref, &aliasHandle);
    if (err != noErr)
        return err;
    // A success with no handle is still reported as paramErr.
    if (!aliasHandle)
        return paramErr;
    auto bytes = reinterpret_cast<Handle>(aliasHandle);
    // The handle stays locked while AECreateDesc reads its bytes, so the block cannot move during
    // the read.
    HLock(bytes);
    err = AECreateDesc(typeAlias, *bytes, GetHandleSize(bytes), alias);
    HUnlock(bytes);
    // The alias handle is disposed of on both outcomes of AECreateDesc.
    DisposeHandle(bytes);
    return err;
}
