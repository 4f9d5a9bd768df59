// FileManagerExtensions.h - whether Keyvane's extension is in place in each file manager on this computer.
#pragma once

#include <string>
#include <vector>

// A file manager Keyvane has an extension for. The folder is the one the file manager loads extensions
// from (it reads no other): the extension counts as in place when the module file lies there. An empty
// folder means this build has no extension for it (its development files were missing).
struct FileManagerExtension {
    std::string name;    // as the user knows it: "Thunar"
    std::string program; // its command, looked for in PATH
    std::string folder;
    std::string module;          // the extension's file name in the folder
    bool inDebianPackage = true; // whether Keyvane's Debian package carries the module
};

enum class FileManagerExtensionState {
    inPlace,
    missing, // the module is not in the folder
    notBuilt,
};

struct FileManagerExtensionLine {
    std::string name;
    FileManagerExtensionState state;
    bool inDebianPackage;
};

// The file managers this build knows, with the folders found when it was configured.
const std::vector<FileManagerExtension>& KnownFileManagerExtensions();

// One line per file manager installed here (its program in the search path, or its extension folder
// holding more than Keyvane's module), in the order given; file managers not installed get none.
std::vector<FileManagerExtensionLine>
FileManagerExtensionLines(const std::vector<FileManagerExtension>& known, const std::string& searchPath);
