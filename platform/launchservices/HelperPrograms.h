// HelperPrograms.h - where the platform's own programs (login-items launcher, installer) lie.
#pragma once

#include <filesystem>

namespace ls {

// The folder "macplatform" beside the shared library of the layer: <libdir>/macplatform once
// installed, <build>/platform/macplatform in a build tree.
std::filesystem::path helperProgramFolder();
std::filesystem::path helperProgram(const char* name);

inline constexpr const char* kLoginItemsLauncherName = "macplatform-login-items";
inline constexpr const char* kInstallerName = "macplatform-installer";

} // namespace ls
