// FileURLs.cpp - converting between file URLs and FSRefs.
#include "carbon/FileRefs.h"

#include <CoreFoundation/CFURL.h>

#include <climits>
#include <vector>

using namespace carbon;

extern "C" {

// Returns null for bytes that are not a reference of this process. Whether the URL is a directory
// comes from the item now on disk; a missing item gives a non-directory URL.
CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef* fsRef) {
    auto path = pathOfRef(fsRef);
    if (!path)
        return nullptr;
    struct stat info;
    bool isDirectory = statItem(*path, &info) && S_ISDIR(info.st_mode);
    return CFURLCreateFromFileSystemRepresentation(allocator, reinterpret_cast<const UInt8*>(path->data()),
                                                   static_cast<CFIndex>(path->size()), isDirectory);
}

Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef) {
    if (!url || !fsRef)
        return false;
    // The path is resolved against the URL's base; a path too long for the buffer fails the
    // conversion. FSPathMakeRef then also requires the item to exist.
    std::vector<UInt8> buffer(PATH_MAX * 4);
    if (!CFURLGetFileSystemRepresentation(url, true, buffer.data(), static_cast<CFIndex>(buffer.size())))
        return false;
    return FSPathMakeRef(buffer.data(), fsRef, nullptr) == noErr;
}

} // extern "C"
