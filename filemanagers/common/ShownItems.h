// ShownItems.h - what a file manager's front window shows: its selection in the view's order and its folder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace filemanagers {

struct ShownItems {
    std::vector<std::string> selectedPaths; // absolute paths, in the view's order; empty when none
    std::string folderPath;                 // the folder shown; empty when it is not a local folder
};

// Asked on the file manager's main thread for each selection or insertion-location query; nullopt when
// no window of the file manager shows a folder.
using ShownItemsSource = std::function<std::optional<ShownItems>()>;

} // namespace filemanagers
