/* Folders.h - finding the special folders (preferences, Contextual Menu Items, temporary ...) of a domain.
 *
 * Ownership: FSFindFolder fills a caller-provided FSRef; nothing needs releasing. */
#ifndef MACPLATFORM_CARBON_FOLDERS_H
#define MACPLATFORM_CARBON_FOLDERS_H

#include <Carbon/Files.h>

MP_EXTERN_C_BEGIN

/* Domains, passed where a volume reference number goes. */
enum {
    kOnSystemDisk = -32768,
    kOnAppropriateDisk = -32767,
    kSystemDomain = -32766,
    kLocalDomain = -32765,
    kNetworkDomain = -32764,
    kUserDomain = -32763,
    kClassicDomain = -32762
};

enum { kCreateFolder = 1, kDontCreateFolder = 0 };

enum {
    kSystemFolderType = 'macs',
    kDesktopFolderType = 'desk',
    kTrashFolderType = 'trsh',
    kPreferencesFolderType = 'pref',
    kTemporaryFolderType = 'temp',
    kChewableItemsFolderType = 'flnt',
    kContextualMenuItemsFolderType = 'cmnu',
    kApplicationSupportFolderType = 'asup',
    kDocumentsFolderType = 'docs',
    kCurrentUserFolderType = 'cusr',
    kCachedDataFolderType = 'cach',
    kDomainLibraryFolderType = 'dlib'
};

/* Locates the folder of `folderType` in the domain `vRefNum` (kOnAppropriateDisk and kOnSystemDisk
 * mean the user domain). When the folder does not exist it is made if `createFolder` is true,
 * otherwise the result is fnfErr; fnfErr also for a folder type that has no place in the domain
 * (and for the network and Classic domains). paramErr for a NULL foundRef or an unknown domain.
 * Locations are resolved from the environment at each call. */
MP_EXPORT OSErr FSFindFolder(FSVolumeRefNum vRefNum, OSType folderType, Boolean createFolder,
                             FSRef* foundRef);

MP_EXTERN_C_END

#endif
