// CatalogInfo.cpp - catalog information and item names from stat() results.
#include "carbon/FileRefs.h"

#include <cstring>
#include <dirent.h>

namespace carbon {

namespace {

// Seconds between 1904-01-01 (the catalog's epoch) and 1970-01-01.
constexpr UInt64 kSecondsFrom1904To1970 = 2082844800ULL;

// A negative tv_sec clamps to the 1904 epoch itself. tv_sec 0 gives 2082844800 seconds
// (highSeconds 0, lowSeconds 2082844800), and tv_nsec 500000000 gives fraction (500000000 << 16) /
// 1e9 = 32768.
UTCDateTime utcDateTime(const struct timespec& time) {
    UInt64 seconds = time.tv_sec < 0 ? 0 : static_cast<UInt64>(time.tv_sec) + kSecondsFrom1904To1970;
    UTCDateTime date;
    date.highSeconds = static_cast<UInt16>(seconds >> 32);
    date.lowSeconds = static_cast<UInt32>(seconds);
    date.fraction = static_cast<UInt16>((static_cast<UInt64>(time.tv_nsec) << 16) / 1000000000ULL);
    return date;
}

// "." and ".." are not counted, and a directory that cannot be opened counts as 0.
UInt32 countEntries(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return 0;
    UInt32 count = 0;
    while (dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            ++count;
    }
    ::closedir(dir);
    return count;
}

} // namespace

void fillCatalogInfo(const std::string& path, const struct stat& info, FSCatalogInfoBitmap whichInfo,
                     FSCatalogInfo* catalogInfo) {
    // Fields not asked for in whichInfo, and lookups that fail below, stay 0.
    std::memset(catalogInfo, 0, sizeof *catalogInfo);
    bool isDirectory = S_ISDIR(info.st_mode);
    if (whichInfo & kFSCatInfoNodeFlags)
        catalogInfo->nodeFlags = isDirectory ? kFSNodeIsDirectoryMask : 0;
    if (whichInfo & kFSCatInfoVolume)
        catalogInfo->volume = static_cast<FSVolumeRefNum>(-1 - static_cast<int>(info.st_dev % 32000));
    if (whichInfo & kFSCatInfoNodeID)
        catalogInfo->nodeID = static_cast<UInt32>(info.st_ino);
    if (whichInfo & kFSCatInfoParentDirID) {
        // "/a/b" gives "/a", while "/a" gives an empty string, which becomes "/". If the parent
        // cannot be stat'ed, parentDirID stays 0.
        std::string parent = path == "/" ? "/" : path.substr(0, path.rfind('/'));
        struct stat parentInfo;
        if (statItem(parent.empty() ? "/" : parent, &parentInfo))
            catalogInfo->parentDirID = static_cast<UInt32>(parentInfo.st_ino);
    }
    if (whichInfo & kFSCatInfoCreateDate)
        catalogInfo->createDate = utcDateTime(info.st_ctim);
    if (whichInfo & kFSCatInfoContentMod)
        catalogInfo->contentModDate = utcDateTime(info.st_mtim);
    if (whichInfo & kFSCatInfoAttrMod)
        catalogInfo->attributeModDate = utcDateTime(info.st_ctim);
    if (whichInfo & kFSCatInfoAccessDate)
        catalogInfo->accessDate = utcDateTime(info.st_atim);
    if (whichInfo & kFSCatInfoPermissions) {
        catalogInfo->permissions[0] = info.st_uid;
        catalogInfo->permissions[1] = info.st_gid;
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
        catalogInfo->permissions[2] = info.st_mode & 07777;
    }
    if ((whichInfo & kFSCatInfoValence) && isDirectory)
        catalogInfo->valence = countEntries(path);
    if ((whichInfo & kFSCatInfoDataSizes) && !isDirectory) {
        catalogInfo->dataLogicalSize = static_cast<UInt64>(info.st_size);
        catalogInfo->dataPhysicalSize = static_cast<UInt64>(info.st_blocks) * 512;
    }
}

// Decodes the last path component as UTF-8 into UTF-16, keeping at most 255 code units; units past
// that are dropped.
void fillName(const std::string& path, HFSUniStr255* name) {
    std::string leaf = path == "/" ? "/" : path.substr(path.rfind('/') + 1);
    UInt16 length = 0;
    auto put = [&](UInt32 unit) {
        if (length < 255)
            name->unicode[length++] = static_cast<UniChar>(unit);
    };
    for (size_t i = 0; i < leaf.size();) {
        auto byte = static_cast<unsigned char>(leaf[i]);
        // The lead byte gives the number of continuation bytes: 0xxxxxxx none, 110xxxxx one,
        // 1110xxxx two, 11110xxx three, and anything else -1.
        int extra = byte < 0x80           ? 0
                    : (byte >> 5) == 0x6  ? 1
                    : (byte >> 4) == 0xE  ? 2
                    : (byte >> 3) == 0x1E ? 3
                                          : -1;
        UInt32 code = extra == 0   ? byte
                      : extra == 1 ? (byte & 0x1F)
                      : extra == 2 ? (byte & 0x0F)
                                   : (byte & 0x07);
        // A sequence is valid only when every continuation byte is present and matches 10xxxxxx.
        // C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        bool valid = extra >= 0 && i + static_cast<size_t>(extra) < leaf.size();
        for (int k = 1; valid && k <= extra; ++k) {
            auto next = static_cast<unsigned char>(leaf[i + static_cast<size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // A bad sequence yields one U+FFFD and advances a single byte, so the next byte is tried
        // as a new lead.
        if (!valid) {
            put(0xFFFD);
            ++i;
            continue;
        }
        i += static_cast<size_t>(extra) + 1;
        // U+1F600 less 0x10000 is 0xF600, which gives the pair 0xD83D, 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            put(0xD800 + (code >> 10));
            put(0xDC00 + (code & 0x3FF));
        } else {
            put(code);
        }
    }
    name->length = length;
}

} // namespace carbon
