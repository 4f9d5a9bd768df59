// Folders.cpp - FSFindFolder: a special folder of a domain, made on request.
#include "carbon/FileRefs.h"
#include "carbon/FolderLocations.h"

#include <cerrno>
#include <filesystem>

using namespace carbon;

namespace {

// kOnAppropriateDisk and kOnSystemDisk both resolve to the user domain; any other unlisted value
// gives nullopt and so paramErr.
std::optional<FolderDomain> domainFor(FSVolumeRefNum vRefNum) {
    switch (vRefNum) {
    case kUserDomain:
    case kOnAppropriateDisk:
    case kOnSystemDisk:
        return FolderDomain::user;
    case kLocalDomain:
        return FolderDomain::local;
    case kSystemDomain:
        return FolderDomain::system;
    default:
        return std::nullopt;
    }
}

} // namespace

extern "C" {

OSErr FSFindFolder(FSVolumeRefNum vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef) {
    if (!foundRef)
        return paramErr;
    // These domains are valid requests with nothing behind them, so they report not found rather
    // than a bad parameter.
    if (vRefNum == kNetworkDomain || vRefNum == kClassicDomain)
        return fnfErr; // domains that do not exist here
    auto domain = domainFor(vRefNum);
    if (!domain)
        return paramErr;
    auto location = folderLocation(*domain, folderType);
    // A folder type with no place in the domain, or an empty resolved path, is not found.
    if (!location || location->empty())
        return fnfErr;
    std::string path = normalizedPath(*location);

    struct stat info;
    // The folder is made only on request, with any missing parents; the second stat confirms it
    // now exists.
    if (::stat(path.c_str(), &info) != 0) {
        if (!createFolder)
            return fnfErr;
        std::error_code error;
        std::filesystem::create_directories(path, error);
        if (error)
            return statusForErrno(error.value());
        if (::stat(path.c_str(), &info) != 0)
            return statusForErrno(errno);
    }
    // Something other than a folder at that path, found or just made, gives dirNFErr.
    if (!S_ISDIR(info.st_mode))
        return dirNFErr;
    makeRef(path, foundRef);
    return noErr;
}

} // extern "C"
