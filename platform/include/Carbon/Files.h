/* Files.h - file references (FSRef), catalog information and folder iteration.
 *
 * Ownership: an FSIterator opened by FSOpenIterator belongs to the caller, who closes it with
 * FSCloseIterator. CFURLCreateFromFSRef follows the Create rule: the URL belongs to the caller. */
#ifndef MACPLATFORM_CARBON_FILES_H
#define MACPLATFORM_CARBON_FILES_H

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFURL.h>
#include <MacTypes.h>

MP_EXTERN_C_BEGIN

typedef unsigned long ItemCount;

enum { errFSRefsDifferent = -1420 };
typedef SInt16 FSVolumeRefNum;

/* A reference to an existing file or folder. Opaque; it stays valid for the life of the process, even
 * when the item it names is later removed (calls on it then fail with fnfErr). */
typedef struct FSRef {
    UInt8 hidden[80];
} FSRef;
typedef FSRef* FSRefPtr;

/* Classic file specifications are not supported; every FSSpecPtr argument must be NULL. */
typedef struct FSSpec FSSpec;
typedef FSSpec* FSSpecPtr;

typedef struct HFSUniStr255 {
    UInt16 length;
    UniChar unicode[255];
} HFSUniStr255;
typedef const HFSUniStr255* ConstHFSUniStr255Param;

/* Seconds since 1904-01-01 00:00 UTC: highSeconds:lowSeconds, and fraction in 1/65536 seconds. */
typedef struct UTCDateTime {
    UInt16 highSeconds;
    UInt32 lowSeconds;
    UInt16 fraction;
} UTCDateTime;

typedef UInt32 FSCatalogInfoBitmap;
enum {
    kFSCatInfoNone = 0x00000000,
    kFSCatInfoTextEncoding = 0x00000001,
    kFSCatInfoNodeFlags = 0x00000002,
    kFSCatInfoVolume = 0x00000004,
    kFSCatInfoParentDirID = 0x00000008,
    kFSCatInfoNodeID = 0x00000010,
    kFSCatInfoCreateDate = 0x00000020,
    kFSCatInfoContentMod = 0x00000040,
    kFSCatInfoAttrMod = 0x00000080,
    kFSCatInfoAccessDate = 0x00000100,
    kFSCatInfoBackupDate = 0x00000200,
    kFSCatInfoPermissions = 0x00000400,
    kFSCatInfoFinderInfo = 0x00000800,
    kFSCatInfoFinderXInfo = 0x00001000,
    kFSCatInfoValence = 0x00002000,
    kFSCatInfoDataSizes = 0x00004000,
    kFSCatInfoRsrcSizes = 0x00008000,
    kFSCatInfoSharingFlags = 0x00010000,
    kFSCatInfoUserPrivs = 0x00020000,
    kFSCatInfoAllDates = 0x000003E0,
    kFSCatInfoGettableInfo = 0x0003FFFF
};

enum {
    kFSNodeLockedBit = 0,
    kFSNodeLockedMask = 0x0001,
    kFSNodeIsDirectoryBit = 4,
    kFSNodeIsDirectoryMask = 0x0010
};

/* Catalog information. Filled on this platform: nodeFlags, volume, parentDirID, nodeID (the low 32
 * bits of the device and inode numbers), the dates (change time stands in for the creation date),
 * permissions (owner, group, mode), valence (entries of a folder) and the data sizes; the rest is 0. */
typedef struct FSCatalogInfo {
    UInt16 nodeFlags;
    FSVolumeRefNum volume;
    UInt32 parentDirID;
    UInt32 nodeID;
    UInt8 sharingFlags;
    UInt8 userPrivileges;
    UInt8 reserved1;
    UInt8 reserved2;
    UTCDateTime createDate;
    UTCDateTime contentModDate;
    UTCDateTime attributeModDate;
    UTCDateTime accessDate;
    UTCDateTime backupDate;
    UInt32 permissions[4];
    UInt8 finderInfo[16];
    UInt8 extFinderInfo[16];
    UInt64 dataLogicalSize;
    UInt64 dataPhysicalSize;
    UInt64 rsrcLogicalSize;
    UInt64 rsrcPhysicalSize;
    UInt32 valence;
    UInt32 textEncodingHint;
} FSCatalogInfo;
typedef FSCatalogInfo* FSCatalogInfoPtr;

typedef struct OpaqueFSIterator* FSIterator;
typedef OptionBits FSIteratorFlags;
enum {
    kFSIterateFlat = 0,
    kFSIterateSubtree = 1,
    kFSIterateDelete = 2,
    kFSIterateReserved = (int)0xFFFFFFFC
};

/* A reference for an existing item at the UTF-8 POSIX path `path`. fnfErr when nothing is there,
 * paramErr for NULL arguments. `isDirectory` may be NULL. */
MP_EXPORT OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);
/* The item's absolute UTF-8 path, NUL-terminated. paramErr for a reference not made by this process
 * or a buffer too small for the path; fnfErr when the item is gone. */
MP_EXPORT OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);
/* noErr when both references name the same item, errFSRefsDifferent otherwise, paramErr for a
 * reference not made by this process. */
MP_EXPORT OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2);
/* Any output argument may be NULL; fsSpec must be NULL. */
MP_EXPORT OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                                 HFSUniStr255* outName, FSSpecPtr fsSpec, FSRef* parentRef);

/* Opens an iterator over the folder's entries ("." and ".." left out), in the order the file system
 * lists them. Only kFSIterateFlat is supported (errFSBadIteratorFlags otherwise); errFSNotAFolder
 * when the container is a file, fnfErr when it is gone. */
MP_EXPORT OSErr FSOpenIterator(const FSRef* container, FSIteratorFlags iteratorFlags, FSIterator* iterator);
MP_EXPORT OSErr FSCloseIterator(FSIterator iterator);
/* Reads up to maximumObjects entries. errFSNoMoreItems once the folder is exhausted; that call may
 * still deliver items (see *actualObjects). Output arrays may be NULL; specs must be NULL. */
MP_EXPORT OSErr FSGetCatalogInfoBulk(FSIterator iterator, ItemCount maximumObjects, ItemCount* actualObjects,
                                     Boolean* containerChanged, FSCatalogInfoBitmap whichInfo,
                                     FSCatalogInfo* catalogInfos, FSRef* refs, FSSpecPtr specs,
                                     HFSUniStr255* names);

/* A file URL for the item (a directory URL for a folder); NULL for a bad reference. */
MP_EXPORT CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef* fsRef);
/* False when the URL is not a file URL or nothing exists at its path. */
MP_EXPORT Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef);

MP_EXTERN_C_END

#endif
