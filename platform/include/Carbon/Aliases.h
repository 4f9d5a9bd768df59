/* Aliases.h - alias records: self-contained bytes that find a file again, also from another process.
 *
 * Ownership: an AliasHandle made by FSNewAlias or FSNewAliasMinimal belongs to the caller, who
 * disposes of it with DisposeHandle. FSCopyAliasInfo's path string follows the Copy rule. */
#ifndef MACPLATFORM_CARBON_ALIASES_H
#define MACPLATFORM_CARBON_ALIASES_H

#include <Carbon/Files.h>
#include <Carbon/MacMemory.h>

MP_EXTERN_C_BEGIN

/* The record's layout is private; its bytes (GetAliasSize of them) may be copied anywhere, for
 * example into an Apple-event descriptor of type typeAlias, and resolved elsewhere. */
typedef struct AliasRecord {
    UInt8 hidden[6];
} AliasRecord;
typedef AliasRecord* AliasPtr;
typedef AliasPtr* AliasHandle;

enum { kResolveAliasFileNoUI = 0x00000001, kResolveAliasTryFileIDFirst = 0x00000002 };

typedef UInt32 FSAliasInfoBitmap;
enum {
    kFSAliasInfoNone = 0x00000000,
    kFSAliasInfoVolumeCreateDate = 0x00000001,
    kFSAliasInfoTargetCreateDate = 0x00000002,
    kFSAliasInfoFinderInfo = 0x00000004,
    kFSAliasInfoIsDirectory = 0x00000008,
    kFSAliasInfoVolumeFlags = 0x00000010,
    kFSAliasInfoFSInfo = 0x00000020,
    kFSAliasInfoIDs = 0x00000040
};

typedef struct FSAliasInfo {
    UTCDateTime volumeCreateDate;
    UTCDateTime targetCreateDate;
    OSType fileType;
    OSType fileCreator;
    UInt32 parentDirID;
    UInt32 nodeID;
    UInt16 filesystemID;
    UInt16 signature;
    Boolean volumeIsBootVolume;
    Boolean volumeIsAutomounted;
    Boolean volumeIsEjectable;
    Boolean volumeHasPersistentFileIDs;
    Boolean isDirectory;
} FSAliasInfo;
typedef FSAliasInfo* FSAliasInfoPtr;

/* A record for `target` (fromFile may be NULL; it is accepted for compatibility). paramErr for a
 * NULL target or inAlias, fnfErr when the target is gone, memFullErr. */
MP_EXPORT OSErr FSNewAlias(const FSRef* fromFile, const FSRef* target, AliasHandle* inAlias);
MP_EXPORT OSErr FSNewAliasMinimal(const FSRef* target, AliasHandle* inAlias);

/* Finds the record's target: by its path, else by its file identity in the folder it was in (a file
 * renamed in place). *wasChanged tells that the target was found somewhere else than recorded.
 * paramErr for malformed or truncated bytes, fnfErr when the target cannot be found. */
MP_EXPORT OSErr FSResolveAlias(const FSRef* fromFile, AliasHandle alias, FSRef* target, Boolean* wasChanged);
MP_EXPORT OSErr FSResolveAliasWithMountFlags(const FSRef* fromFile, AliasHandle inAlias, FSRef* target,
                                             Boolean* wasChanged, unsigned long mountFlags);

/* Rewrites the record to point at `target`; *wasChanged is true when its bytes changed. */
MP_EXPORT OSErr FSUpdateAlias(const FSRef* fromFile, const FSRef* target, AliasHandle alias,
                              Boolean* wasChanged);

/* The size in bytes of the record (0 for a malformed one). */
MP_EXPORT Size GetAliasSize(AliasHandle alias);
MP_EXPORT OSType GetAliasUserType(AliasHandle alias);
MP_EXPORT void SetAliasUserType(AliasHandle alias, OSType userType);

/* What the record says, without resolving it. Every output may be NULL. targetName is the file name,
 * volumeName is "/", pathString is the recorded POSIX path; info gets isDirectory and the IDs. */
MP_EXPORT OSStatus FSCopyAliasInfo(AliasHandle inAlias, HFSUniStr255* targetName, HFSUniStr255* volumeName,
                                   CFStringRef* pathString, FSAliasInfoBitmap* whichInfo, FSAliasInfo* info);

MP_EXTERN_C_END

#endif
