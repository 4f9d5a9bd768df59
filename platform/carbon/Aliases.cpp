// Aliases.cpp - alias records made from FSRefs and resolved by path, then by file identity in place.
#include "carbon/AliasRecordFormat.h"
#include "carbon/FileRefs.h"

#include <Carbon/Aliases.h>
#include <CoreFoundation/CFString.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>

using namespace carbon;

namespace {

// Sets *status on every path. The user type starts at 0, and the target's device and inode come
// from statItem.
std::optional<AliasContents> contentsForTarget(const FSRef* target, OSErr* status) {
    auto path = pathOfRef(target);
    if (!path) {
        *status = paramErr;
        return std::nullopt;
    }
    struct stat info;
    if (!statItem(*path, &info)) {
        *status = statusForErrno(errno);
        return std::nullopt;
    }
    *status = noErr;
    return AliasContents{0, S_ISDIR(info.st_mode), static_cast<UInt64>(info.st_dev),
                         static_cast<UInt64>(info.st_ino), *path};
}

// Null handles, an empty handle and any bytes decodeAlias rejects all yield nullopt.
std::optional<AliasContents> contentsOf(AliasHandle alias) {
    if (!alias || !*alias)
        return std::nullopt;
    Size size = GetHandleSize(reinterpret_cast<Handle>(alias));
    if (size <= 0)
        return std::nullopt;
    return decodeAlias(reinterpret_cast<const UInt8*>(*alias), static_cast<size_t>(size));
}

// A target renamed inside the folder it was in still has its device and inode there.
std::optional<std::string> findByIdentityInParent(const AliasContents& contents) {
    // An inode of 0 gives nothing to match, so no search is made.
    if (contents.inode == 0)
        return std::nullopt;
    // Example: /a/b gives /a, while /x gives an empty string, which becomes /. Decoded paths
    // always start with '/', so rfind finds one.
    std::string parent = contents.path.substr(0, contents.path.rfind('/'));
    if (parent.empty())
        parent = "/";
    DIR* dir = ::opendir(parent.c_str());
    if (!dir)
        return std::nullopt;
    std::optional<std::string> found;
    while (dirent* entry = ::readdir(dir)) {
        // d_ino is only a quick filter; lstat below confirms both device and inode, without
        // following a symlink.
        if (entry->d_ino != contents.inode || std::strcmp(entry->d_name, ".") == 0 ||
            std::strcmp(entry->d_name, "..") == 0)
            continue;
        // Avoids a double slash when the parent is the root.
        std::string candidate = (parent == "/" ? "" : parent) + "/" + entry->d_name;
        struct stat info;
        if (::lstat(candidate.c_str(), &info) == 0 && static_cast<UInt64>(info.st_dev) == contents.device &&
            static_cast<UInt64>(info.st_ino) == contents.inode) {
            // The first entry that matches wins.
            found = candidate;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

OSErr storeInto(const AliasContents& contents, AliasHandle* alias) {
    std::vector<UInt8> bytes = encodeAlias(contents);
    Handle handle = nullptr;
    // On failure, *alias is left unchanged.
    OSErr status = PtrToHand(bytes.data(), &handle, static_cast<long>(bytes.size()));
    if (status != noErr)
        return status;
    *alias = reinterpret_cast<AliasHandle>(handle);
    return noErr;
}

void fillUniName(const std::string& text, HFSUniStr255* name) {
    fillName(text, name);
}

} // namespace

extern "C" {

OSErr FSNewAlias(const FSRef* /*fromFile*/, const FSRef* target, AliasHandle* inAlias) {
    if (!inAlias)
        return paramErr;
    *inAlias = nullptr;
    OSErr status;
    auto contents = contentsForTarget(target, &status);
    return contents ? storeInto(*contents, inAlias) : status;
}

OSErr FSNewAliasMinimal(const FSRef* target, AliasHandle* inAlias) {
    return FSNewAlias(nullptr, target, inAlias);
}

OSErr FSResolveAliasWithMountFlags(const FSRef* /*fromFile*/, AliasHandle inAlias, FSRef* target,
                                   Boolean* wasChanged, unsigned long /*mountFlags*/) {
    if (wasChanged)
        *wasChanged = false;
    if (!target)
        return paramErr;
    auto contents = contentsOf(inAlias);
    if (!contents)
        return paramErr;
    struct stat info;
    // The recorded path wins whenever anything exists there, even if its identity has changed; the
    // parent is searched only when the path is gone.
    if (statItem(contents->path, &info)) {
        makeRef(normalizedPath(contents->path), target);
        return noErr;
    }
    auto moved = findByIdentityInParent(*contents);
    // An unreadable record gives paramErr; a target found neither way gives fnfErr.
    if (!moved)
        return fnfErr;
    makeRef(normalizedPath(*moved), target);
    // wasChanged reports only that the target was found under a new name; the record itself is not
    // rewritten.
    if (wasChanged)
        *wasChanged = true;
    return noErr;
}

OSErr FSResolveAlias(const FSRef* fromFile, AliasHandle alias, FSRef* target, Boolean* wasChanged) {
    return FSResolveAliasWithMountFlags(fromFile, alias, target, wasChanged, 0);
}

OSErr FSUpdateAlias(const FSRef* /*fromFile*/, const FSRef* target, AliasHandle alias, Boolean* wasChanged) {
    if (wasChanged)
        *wasChanged = false;
    if (!alias || !*alias)
        return paramErr;
    OSErr status;
    auto contents = contentsForTarget(target, &status);
    if (!contents)
        return status;
    auto previous = contentsOf(alias);
    // The user type survives an update; if the old record cannot be decoded, it becomes 0.
    if (previous)
        contents->userType = previous->userType;
    std::vector<UInt8> bytes = encodeAlias(*contents);
    auto handle = reinterpret_cast<Handle>(alias);
    Size oldSize = GetHandleSize(handle);
    // Comparing the encoded bytes skips the resize and copy when nothing changed, and wasChanged
    // reports exactly whether a rewrite happened.
    bool same =
        oldSize == static_cast<Size>(bytes.size()) && std::memcmp(*handle, bytes.data(), bytes.size()) == 0;
    if (!same) {
        SetHandleSize(handle, static_cast<Size>(bytes.size()));
        if (MemError() != noErr)
            return MemError();
        std::memcpy(*handle, bytes.data(), bytes.size());
    }
    if (wasChanged)
        *wasChanged = !same;
    return noErr;
}

// Returns the size recorded in the header, which may be smaller than the handle, or 0 for a
// malformed record.
Size GetAliasSize(AliasHandle alias) {
    if (!alias || !*alias)
        return 0;
    Size size = GetHandleSize(reinterpret_cast<Handle>(alias));
    return size > 0 ? static_cast<Size>(recordedAliasSize(reinterpret_cast<const UInt8*>(*alias),
                                                          static_cast<size_t>(size)))
                    : 0;
}

OSType GetAliasUserType(AliasHandle alias) {
    auto contents = contentsOf(alias);
    return contents ? contents->userType : 0;
}

void SetAliasUserType(AliasHandle alias, OSType userType) {
    // The whole record is validated first, so offsets 32 to 35 are inside the handle.
    if (!contentsOf(alias))
        return;
    auto* bytes = reinterpret_cast<UInt8*>(*alias);
    // Little-endian, the same order encodeAlias writes.
    for (size_t i = 0; i < 4; ++i)
        bytes[kAliasUserTypeOffset + i] = static_cast<UInt8>(userType >> (8 * i));
}

OSStatus FSCopyAliasInfo(AliasHandle inAlias, HFSUniStr255* targetName, HFSUniStr255* volumeName,
                         CFStringRef* pathString, FSAliasInfoBitmap* whichInfo, FSAliasInfo* info) {
    // Outputs are cleared before the check, so a failure leaves no string and no info bits.
    if (pathString)
        *pathString = nullptr;
    if (whichInfo)
        *whichInfo = kFSAliasInfoNone;
    auto contents = contentsOf(inAlias);
    if (!contents)
        return paramErr;
    if (targetName)
        fillUniName(contents->path, targetName);
    if (volumeName)
        fillUniName("/", volumeName);
    if (pathString)
        *pathString = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(contents->path.data()),
                                              static_cast<CFIndex>(contents->path.size()),
                                              kCFStringEncodingUTF8, false);
    if (info) {
        std::memset(info, 0, sizeof *info);
        info->isDirectory = contents->isDirectory;
        // The inode is cut to its low 32 bits.
        info->nodeID = static_cast<UInt32>(contents->inode);
        // Boot volume and persistent IDs are always reported as true.
        info->volumeIsBootVolume = true;
        info->volumeHasPersistentFileIDs = true;
    }
    if (whichInfo)
        *whichInfo = kFSAliasInfoIsDirectory | kFSAliasInfoIDs;
    return noErr;
}

} // extern "C"
