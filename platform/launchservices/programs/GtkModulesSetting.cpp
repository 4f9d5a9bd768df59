// GtkModulesSetting.cpp - edits settings.ini through GLib's key-file reader, keeping comments and other keys.
#include "GtkModulesSetting.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace installer {

namespace {

// Only this group and key are edited; other groups, keys and comments pass through because the
// whole key file is saved back.
constexpr const char* kGroup = "Settings";
constexpr const char* kKey = "gtk-modules";

// Owns one GKeyFile for a single read or edit and frees it whenever the function returns.
struct KeyFile {
    GKeyFile* file = g_key_file_new();
    ~KeyFile() { g_key_file_free(file); }
};

// A missing file is an empty one; a file that does not parse is left alone.
bool load(KeyFile& keyFile) {
    std::error_code error;
    if (!std::filesystem::exists(gtkSettingsFile(), error))
        return true;
    // Comments and translated keys are kept on load so that save writes them back; false here
    // makes the callers refuse to edit rather than overwrite a file that does not parse.
    return g_key_file_load_from_file(keyFile.file, gtkSettingsFile().c_str(),
                                     GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
                                     nullptr);
}

std::vector<std::string> modulesOf(KeyFile& keyFile) {
    std::vector<std::string> modules;
    gchar* value = g_key_file_get_string(keyFile.file, kGroup, kKey, nullptr);
    if (!value)
        return modules;
    // The stream holds its own copy of the value, so the GLib string can be freed next; empty
    // pieces are dropped, so "a::b:" gives a and b.
    std::istringstream list(value);
    g_free(value);
    std::string module;
    while (std::getline(list, module, ':')) {
        if (!module.empty())
            modules.push_back(module);
    }
    return modules;
}

bool save(KeyFile& keyFile, const std::vector<std::string>& modules) {
    // An empty list removes the key rather than writing gtk-modules with nothing after it.
    if (modules.empty()) {
        g_key_file_remove_key(keyFile.file, kGroup, kKey, nullptr);
    } else {
        std::string joined;
        for (const std::string& module : modules)
            joined += (joined.empty() ? "" : ":") + module;
        g_key_file_set_string(keyFile.file, kGroup, kKey, joined.c_str());
    }
    std::error_code error;
    // Makes the folder for a user who never had GTK settings; its error is not checked here, and
    // the save then fails instead.
    std::filesystem::create_directories(gtkSettingsFile().parent_path(), error);
    return g_key_file_save_to_file(keyFile.file, gtkSettingsFile().c_str(), nullptr);
}

} // namespace

std::filesystem::path gtkSettingsFile() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (configHome && configHome[0] == '/')
        base = configHome;
    else
        base = std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : "") / ".config";
    return base / "gtk-3.0" / "settings.ini";
}

std::vector<std::string> gtkModules() {
    KeyFile keyFile;
    if (!load(keyFile))
        return {};
    return modulesOf(keyFile);
}

bool addGtkModule(const std::string& module) {
    KeyFile keyFile;
    if (!load(keyFile))
        return false;
    std::vector<std::string> modules = modulesOf(keyFile);
    // An already listed module gives true without writing, so adding twice changes nothing.
    if (std::find(modules.begin(), modules.end(), module) != modules.end())
        return true;
    modules.push_back(module);
    return save(keyFile, modules);
}

bool removeGtkModule(const std::string& module) {
    KeyFile keyFile;
    if (!load(keyFile))
        return false;
    std::vector<std::string> modules = modulesOf(keyFile);
    // std::remove moves every kept module forward and returns the new end; when that is still the
    // old end nothing matched, and the file is not rewritten.
    auto kept = std::remove(modules.begin(), modules.end(), module);
    if (kept == modules.end())
        return true;
    modules.erase(kept, modules.end());
    return save(keyFile, modules);
}

} // namespace installer
