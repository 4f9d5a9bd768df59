// FileRefs.h - turning paths into FSRefs and back, and the catalog facts of an item (internal).
#pragma once

#include <Carbon/Files.h>

#include <optional>
#include <string>
#include <sys/stat.h>

namespace carbon {

// Makes `path` absolute (against the current folder) and lexically normal, without a trailing "/".
std::string normalizedPath(const std::string& path);

// Fills `ref` for an absolute normalized path; the path need not exist. Paths are interned in one
// table for the process, so equal paths share one entry and the table grows only with new paths.
void makeRef(const std::string& normalizedPath, FSRef* ref);

// The path a reference was made for; nullopt when the bytes are not a reference of this process.
std::optional<std::string> pathOfRef(const FSRef* ref);

// stat() that falls back to lstat() for a dangling symbolic link; false when nothing is there.
bool statItem(const std::string& path, struct stat* info);

// Fills the parts of `catalogInfo` named by `whichInfo` from `info`.
void fillCatalogInfo(const std::string& path, const struct stat& info, FSCatalogInfoBitmap whichInfo,
                     FSCatalogInfo* catalogInfo);

// The last path component as UTF-16, cut to 255 units.
void fillName(const std::string& path, HFSUniStr255* name);

// An OSErr for an errno value of a failed file call.
OSErr statusForErrno(int error);

} // namespace carbon
