// FileIterator.cpp - flat iteration over a folder's entries in readdir order, read in batches.
#include "carbon/FileRefs.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>

using namespace carbon;

// The state one open iteration keeps: the folder's path, the open directory stream, the folder's
// modification time at open, and whether readdir has already reported the end. FSCloseIterator
// closes the stream and frees it.
struct OpaqueFSIterator {
    std::string folder;
    DIR* dir = nullptr;
    struct timespec openedModTime {};
    bool exhausted = false;
};

namespace {

// A failed stat counts as a change, so a folder that was removed or became unreadable is reported
// as changed.
bool modTimeChanged(const OpaqueFSIterator& iterator) {
    struct stat info;
    if (::stat(iterator.folder.c_str(), &info) != 0)
        return true;
    return info.st_mtim.tv_sec != iterator.openedModTime.tv_sec ||
           info.st_mtim.tv_nsec != iterator.openedModTime.tv_nsec;
}

} // namespace

extern "C" {

// The output is set to null first, so it stays null on any failure. The modification time comes
// from the same stat that proved the container is a folder.
OSErr FSOpenIterator(const FSRef* container, FSIteratorFlags iteratorFlags, FSIterator* iterator) {
    if (!iterator)
        return paramErr;
    *iterator = nullptr;
    auto folder = pathOfRef(container);
    if (!folder)
        return paramErr;
    if (iteratorFlags != kFSIterateFlat)
        return errFSBadIteratorFlags;
    struct stat info;
    if (::stat(folder->c_str(), &info) != 0)
        return statusForErrno(errno);
    if (!S_ISDIR(info.st_mode))
        return errFSNotAFolder;
    DIR* dir = ::opendir(folder->c_str());
    if (!dir)
        return statusForErrno(errno);
    *iterator = new OpaqueFSIterator{*folder, dir, info.st_mtim, false};
    return noErr;
}

OSErr FSCloseIterator(FSIterator iterator) {
    if (!iterator)
        return paramErr;
    ::closedir(iterator->dir);
    delete iterator;
    return noErr;
}

OSErr FSGetCatalogInfoBulk(FSIterator iterator, ItemCount maximumObjects, ItemCount* actualObjects,
                           Boolean* containerChanged, FSCatalogInfoBitmap whichInfo,
                           FSCatalogInfo* catalogInfos, FSRef* refs, FSSpecPtr specs, HFSUniStr255* names) {
    if (actualObjects)
        *actualObjects = 0;
    if (containerChanged)
        *containerChanged = false;
    // Outputs are cleared before validation, so a refused call still reports zero items; FSSpec
    // output is not supported and is refused.
    if (!iterator || !actualObjects || specs)
        return paramErr;
    if (maximumObjects == 0)
        return errFSBadItemCount;
    // Compared against the time recorded at open, not at the previous batch.
    if (containerChanged)
        *containerChanged = modTimeChanged(*iterator);

    ItemCount count = 0;
    // "." and ".." are skipped without being counted. Example with 5 entries and a maximum of 3:
    // the first call returns 3 and noErr, the second 2 and errFSNoMoreItems, and later calls 0 and
    // errFSNoMoreItems.
    while (count < maximumObjects && !iterator->exhausted) {
        // readdir returns null both at the end and on error; only a cleared errno tells them
        // apart. An error after some entries were read ends the batch with what was gathered.
        errno = 0;
        dirent* entry = ::readdir(iterator->dir);
        if (!entry) {
            if (errno != 0 && count == 0)
                return statusForErrno(errno);
            iterator->exhausted = true;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // The root is special-cased so that a name becomes "/name" rather than "//name".
        std::string path = iterator->folder == "/" ? "/" + std::string(entry->d_name)
                                                   : iterator->folder + "/" + entry->d_name;
        if (refs)
            makeRef(path, &refs[count]);
        if (catalogInfos) {
            struct stat info;
            // A zeroed record keeps this slot aligned with the ref and name at the same index.
            if (whichInfo == kFSCatInfoNone || !statItem(path, &info))
                std::memset(&catalogInfos[count], 0, sizeof(FSCatalogInfo)); // removed meanwhile
            else
                fillCatalogInfo(path, info, whichInfo, &catalogInfos[count]);
        }
        if (names)
            fillName(path, &names[count]);
        ++count;
    }
    *actualObjects = count;
    return iterator->exhausted ? errFSNoMoreItems : noErr;
}

} // extern "C"
