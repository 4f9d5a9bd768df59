// BinaryPlistScreen.h - a bounded pre-check of binary property lists before libplist parses them (internal).
#pragma once

#include <cstddef>
#include <cstdint>

namespace cf::plistnode {

// True when every string object of the binary property list is free of NUL characters and the trailer,
// offset table and string extents lie inside the bytes. libplist aborts the process on a dictionary key
// with a NUL, and its C strings could not carry one back to a file, so such a list is refused whole.
// Everything else about the structure is left to libplist.
bool binaryStringsAreSafe(const uint8_t* bytes, size_t size);

} // namespace cf::plistnode
