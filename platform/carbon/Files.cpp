// Files.cpp - FSRefs made from paths and back, and the catalog information of one item.
#include "carbon/FileRefs.h"

#include <cerrno>
#include <cstring>

using namespace carbon;

extern "C" {

// Relative paths resolve against the current folder. A dangling symbolic link still counts as
// existing through the lstat fallback, and on failure errno comes from that lstat.
OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
    if (!path || !ref || !*path)
        return paramErr;
    std::string normal = normalizedPath(reinterpret_cast<const char*>(path));
    struct stat info;
    if (!statItem(normal, &info))
        return statusForErrno(errno);
    makeRef(normal, ref);
    if (isDirectory)
        *isDirectory = S_ISDIR(info.st_mode);
    return noErr;
}

OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
    auto itemPath = pathOfRef(ref);
    if (!itemPath || !path)
        return paramErr;
    struct stat info;
    if (!statItem(*itemPath, &info))
        return fnfErr;
    // The size must include the terminating NUL: a 10-byte path needs maxPathSize of at least 11.
    if (itemPath->size() + 1 > maxPathSize)
        return paramErr;
    std::memcpy(path, itemPath->c_str(), itemPath->size() + 1);
    return noErr;
}

// Equal paths match without touching the disk; otherwise both must exist and share device and
// inode, and an unreadable one makes them different.
OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2) {
    auto path1 = pathOfRef(ref1);
    auto path2 = pathOfRef(ref2);
    if (!path1 || !path2)
        return paramErr;
    if (*path1 == *path2)
        return noErr;
    // Two paths may still name one item (a hard link or a symbolic link on the way).
    struct stat info1, info2;
    if (!statItem(*path1, &info1) || !statItem(*path2, &info2))
        return errFSRefsDifferent;
    return info1.st_dev == info2.st_dev && info1.st_ino == info2.st_ino ? OSErr(noErr)
                                                                        : OSErr(errFSRefsDifferent);
}

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpecPtr fsSpec, FSRef* parentRef) {
    auto path = pathOfRef(ref);
    // FSSpec output is not supported and is refused.
    if (!path || fsSpec)
        return paramErr;
    struct stat info;
    if (!statItem(*path, &info))
        return statusForErrno(errno);
    if (catalogInfo)
        fillCatalogInfo(*path, info, whichInfo, catalogInfo);
    if (outName)
        fillName(*path, outName);
    if (parentRef) {
        if (*path == "/") {
            std::memset(parentRef, 0, sizeof *parentRef); // the root has no parent
        } else {
            // The parent is the text before the last "/": "/a/b" gives "/a", and "/a" gives "",
            // which becomes "/". The root's zeroed ref has no magic, so pathOfRef refuses it.
            std::string parent = path->substr(0, path->rfind('/'));
            makeRef(parent.empty() ? "/" : parent, parentRef);
        }
    }
    return noErr;
}

} // extern "C"
