// FileManagerExtensions.cpp - the file managers' extension folders of this build, and their lines.
#include "FileManagerExtensions.h"

#include <filesystem>

#include <unistd.h>

// Set by filemanagers/CMakeLists.txt: the folder each file manager loads extensions from, empty when
// the extension is not built.
#ifndef KEYVANE_THUNAR_EXTENSION_FOLDER
#define KEYVANE_THUNAR_EXTENSION_FOLDER ""
#endif
#ifndef KEYVANE_CAJA_EXTENSION_FOLDER
#define KEYVANE_CAJA_EXTENSION_FOLDER ""
#endif
#ifndef KEYVANE_NAUTILUS_EXTENSION_FOLDER
#define KEYVANE_NAUTILUS_EXTENSION_FOLDER ""
#endif
#ifndef KEYVANE_PCMANFM_EXTENSION_FOLDER
#define KEYVANE_PCMANFM_EXTENSION_FOLDER ""
#endif
#ifndef KEYVANE_NEMO_EXTENSION_FOLDER
#define KEYVANE_NEMO_EXTENSION_FOLDER ""
#endif
#ifndef KEYVANE_DOLPHIN_EXTENSION_FOLDER
#define KEYVANE_DOLPHIN_EXTENSION_FOLDER ""
#endif

namespace fs = std::filesystem;

namespace {

bool isProgramInPath(const std::string& program, const std::string& searchPath) {
    size_t start = 0;
    while (start <= searchPath.size()) {
        size_t end = searchPath.find(':', start);
        if (end == std::string::npos)
            end = searchPath.size();
        std::string folder = searchPath.substr(start, end - start);
        start = end + 1;
        // An empty entry would mean the current folder, which says nothing about this computer.
        if (folder.empty())
            continue;
        fs::path candidate = fs::path(folder) / program;
        std::error_code error;
        if (fs::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

bool isFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

// Something besides Keyvane's module: the file manager's own extensions, or another package's. Keyvane's
// Debian package makes the folder for its module, so the folder alone says nothing.
bool holdsOtherExtensions(const std::string& folder, const std::string& module) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (entry->path().filename() != module)
            return true;
    return false;
}

} // namespace

const std::vector<FileManagerExtension>& KnownFileManagerExtensions() {
    static const std::vector<FileManagerExtension> known{
        {"Thunar", "thunar", KEYVANE_THUNAR_EXTENSION_FOLDER, "keyvane-thunar.so", false},
        {"Caja", "caja", KEYVANE_CAJA_EXTENSION_FOLDER, "keyvane-caja.so", true},
        {"Nautilus", "nautilus", KEYVANE_NAUTILUS_EXTENSION_FOLDER, "keyvane-nautilus.so", true},
        {"PCManFM", "pcmanfm", KEYVANE_PCMANFM_EXTENSION_FOLDER, "keyvane-pcmanfm.so", true},
        {"Nemo", "nemo", KEYVANE_NEMO_EXTENSION_FOLDER, "keyvane-nemo.so", true},
        {"Dolphin", "dolphin", KEYVANE_DOLPHIN_EXTENSION_FOLDER, "keyvane-dolphin.so", false},
    };
    return known;
}

std::vector<FileManagerExtensionLine>
FileManagerExtensionLines(const std::vector<FileManagerExtension>& known, const std::string& searchPath) {
    std::vector<FileManagerExtensionLine> lines;
    for (const FileManagerExtension& manager : known) {
        bool folderExists = isFolder(manager.folder);
        bool installed = isProgramInPath(manager.program, searchPath) ||
                         (folderExists && holdsOtherExtensions(manager.folder, manager.module));
        if (!installed)
            continue;
        FileManagerExtensionState state = FileManagerExtensionState::notBuilt;
        if (!manager.folder.empty()) {
            std::error_code error;
            bool present =
                folderExists && fs::is_regular_file(fs::path(manager.folder) / manager.module, error);
            state = present ? FileManagerExtensionState::inPlace : FileManagerExtensionState::missing;
        }
        lines.push_back({manager.name, state, manager.inDebianPackage});
    }
    return lines;
}
