// ShownNames.h - the files of a folder that a view shows by their display names only (Nemo's icon view
// tells its selection through its accessible, which names each item as the view labels it).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace filemanagers::nemo {

// The paths of the folder's files whose display names are `names`, in the same order; nullopt when one
// of the names is no file's display name or more than one file's (two files whose names are not valid
// UTF-8 can display alike), or when the folder cannot be read: a wrong file is worse than none.
std::optional<std::vector<std::string>> filesByDisplayName(const std::string& folder,
                                                           const std::vector<std::string>& names);

} // namespace filemanagers::nemo
