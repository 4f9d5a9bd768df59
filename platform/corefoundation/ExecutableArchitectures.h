// ExecutableArchitectures.h - which CPU architectures an executable file holds code for (internal).
#pragma once

#include <MacTypes.h>

#include <optional>
#include <string>
#include <vector>

namespace cf {

// The Mach-O cputype of each architecture in the ELF, thin Mach-O or universal (fat) Mach-O file, in
// file order. An ELF of an unknown machine gives an empty list. nullopt when the file cannot be read,
// is of another kind, or is cut short (a header or a universal slice reaching beyond its end).
std::optional<std::vector<SInt32>> executableArchitectures(const std::string& path);

// The same for bytes in memory; `fileSize` is the size of the whole file the bytes begin.
std::optional<std::vector<SInt32>> executableArchitectures(const UInt8* bytes, size_t size, UInt64 fileSize);

} // namespace cf
