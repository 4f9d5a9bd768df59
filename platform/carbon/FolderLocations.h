// FolderLocations.h - where each special folder of each domain lives on Linux (internal).
#pragma once

#include <Carbon/Folders.h>

#include <optional>
#include <string>

namespace carbon {

enum class FolderDomain { user, local, system };

// The folder's path for the domain, resolved from the environment now; nullopt when the folder
// type has no place in that domain.
std::optional<std::string> folderLocation(FolderDomain domain, OSType folderType);

} // namespace carbon
