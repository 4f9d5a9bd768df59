// PlistFile.h - reads a property-list file and replaces one atomically (internal, for the platform's own
// code).
#pragma once

#include <CoreFoundation/CFPropertyList.h>

#include <cstddef>
#include <string>

namespace cf {

// Files larger than this are not read: no property list the layer keeps comes near it.
constexpr size_t kMaxPropertyListFileSize = 64 * 1024 * 1024;

enum class PlistFileStatus {
    Read,       // the file held a valid property list
    Missing,    // no file at the path
    Unreadable, // the file exists but cannot be read (permissions, I/O error, not a regular file, too big)
    Invalid     // the file was read but is not a valid property list
};

// A new (+1) property list read from the XML or binary file at path, with the kCFPropertyList...
// mutability; NULL unless *status (when status is not NULL) is Read.
CFPropertyListRef createPropertyListFromFile(const std::string& path,
                                             CFOptionFlags mutability = kCFPropertyListImmutable,
                                             PlistFileStatus* status = nullptr);

// Replaces the file at path with the property list in the format, so that the file is always either the
// old or the new one whole: writes a temporary file in the same folder, flushes it to disk and renames
// it over the old one (whose permission bits it keeps; a new file is readable by its owner only).
// The folder must exist. Returns 0, or an errno value (EINVAL: not a property list) and leaves the old
// file and no temporary file behind.
int writePropertyListFile(const std::string& path, CFPropertyListRef propertyList,
                          CFPropertyListFormat format = kCFPropertyListXMLFormat_v1_0);

// Deletes the temporary files that writes of the file at path left behind when their process died before
// the rename (a kill between the two leaves one each time). Only for a caller that keeps every other writer
// of this file out meanwhile, as the preferences domain lock does: a temporary of a write in progress would
// go too. Returns how many were deleted.
int removeAbandonedTemporaries(const std::string& path);

} // namespace cf
