// GtkModulesSetting.h - the user's GTK 3 "gtk-modules" setting, loaded by every GTK 3 application.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace installer {

// ${XDG_CONFIG_HOME:-~/.config}/gtk-3.0/settings.ini
std::filesystem::path gtkSettingsFile();

// The modules of the [Settings] group's gtk-modules list, in order; empty when the file or key is
// missing or the file cannot be read.
std::vector<std::string> gtkModules();

// Adds the module (an absolute path) at the end of the list unless it is there, or takes every copy of
// it out; the rest of the file (other keys, comments) stays. False when the file cannot be read as a
// settings file or cannot be written.
bool addGtkModule(const std::string& module);
bool removeGtkModule(const std::string& module);

} // namespace installer
