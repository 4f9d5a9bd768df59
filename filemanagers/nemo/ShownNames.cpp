// ShownNames.cpp - display names mapped back to files by reading the folder through GIO, which gives
// each file its display name as file managers show it.
#include "ShownNames.h"

#include <gio/gio.h>

#include <memory>
#include <unordered_map>

namespace filemanagers::nemo {

namespace {

struct UnrefObject {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using ObjectRef = std::unique_ptr<T, UnrefObject>;

} // namespace

std::optional<std::vector<std::string>> filesByDisplayName(const std::string& folder,
                                                           const std::vector<std::string>& names) {
    if (names.empty())
        return std::vector<std::string>{};
    ObjectRef<GFile> location(g_file_new_for_path(folder.c_str()));
    ObjectRef<GFileEnumerator> entries(g_file_enumerate_children(
        location.get(), G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME "," G_FILE_ATTRIBUTE_STANDARD_NAME,
        G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
    if (!entries)
        return std::nullopt;
    // Each display name with the file names that show as it.
    std::unordered_map<std::string, std::vector<std::string>> shownAs;
    for (;;) {
        GError* error = nullptr;
        ObjectRef<GFileInfo> entry(g_file_enumerator_next_file(entries.get(), nullptr, &error));
        if (error) {
            g_error_free(error);
            return std::nullopt;
        }
        if (!entry)
            break;
        const char* shown = g_file_info_get_display_name(entry.get());
        const char* name = g_file_info_get_name(entry.get());
        if (shown && name)
            shownAs[shown].push_back(name);
    }
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        auto found = shownAs.find(name);
        if (found == shownAs.end() || found->second.size() != 1)
            return std::nullopt;
        std::string path = folder;
        if (path.empty() || path.back() != '/')
            path += '/';
        paths.push_back(path + found->second.front());
    }
    return paths;
}

} // namespace filemanagers::nemo
