// Workspace.cpp - NSWorkspace through GIO: the default application of a file's type, a named application, the
// file manager.
#include <AppKit/NSWorkspace.h>

#include <CoreFoundation/CFString.h>

#include "appkit/StringConversion.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cstdio>

namespace {

// The single path goes to the application as a one-item list on the stack; a failure is logged
// with GLib's message and the file object is released either way.
bool launch(GAppInfo* application, const char* path) {
    GFile* file = g_file_new_for_path(path);
    GList files{file, nullptr, nullptr};
    GError* error = nullptr;
    gboolean launched = g_app_info_launch(application, &files, nullptr, &error);
    if (!launched)
        std::fprintf(stderr, "NSWorkspace: cannot open \"%s\": %s\n", path,
                     error ? error->message : "unknown error");
    g_clear_error(&error);
    g_object_unref(file);
    return launched;
}

// Lookup order: a name containing ".desktop" as a desktop file ID, then the first installed
// application whose display name or name matches exactly, then a program on the PATH. The caller
// owns the result; null when nothing matches.
GAppInfo* applicationNamed(const std::string& name) {
    if (name.find(".desktop") != std::string::npos) {
        if (GDesktopAppInfo* info = g_desktop_app_info_new(name.c_str()))
            return G_APP_INFO(info);
    }
    GAppInfo* found = nullptr;
    GList* all = g_app_info_get_all();
    for (GList* entry = all; entry && !found; entry = entry->next) {
        auto* info = G_APP_INFO(entry->data);
        const char* shown = g_app_info_get_display_name(info);
        const char* plain = g_app_info_get_name(info);
        if ((shown && name == shown) || (plain && name == plain))
            found = G_APP_INFO(g_object_ref(info));
    }
    g_list_free_full(all, g_object_unref);
    if (found)
        return found;
    // A program: its name on the PATH or its path.
    gchar* program = g_find_program_in_path(name.c_str());
    if (!program)
        return nullptr;
    gchar* quoted = g_shell_quote(program); // the file's path is appended after it
    // The quoted program path is the whole command line; at launch the file's path follows it.
    GAppInfo* commandLine =
        g_app_info_create_from_commandline(quoted, nullptr, G_APP_INFO_CREATE_NONE, nullptr);
    g_free(quoted);
    g_free(program);
    return commandLine;
}

} // namespace

NSWorkspace* NSWorkspace::sharedWorkspace() {
    // Never deleted, so every caller shares one instance.
    static NSWorkspace* workspace = new NSWorkspace; // lives as long as the process
    return workspace;
}

bool NSWorkspace::openFile(CFStringRef path) {
    return openFile(path, nullptr);
}

bool NSWorkspace::openFile(CFStringRef path, CFStringRef application) {
    std::string file = appkit::utf8(path);
    // An empty or missing path returns false without looking for an application.
    if (file.empty() || !g_file_test(file.c_str(), G_FILE_TEST_EXISTS))
        return false;
    GAppInfo* handler = nullptr;
    // A null or empty application name means the default handler for the file's type.
    if (application && CFStringGetLength(application) > 0) {
        handler = applicationNamed(appkit::utf8(application));
    } else {
        GFile* gfile = g_file_new_for_path(file.c_str());
        handler = g_file_query_default_handler(gfile, nullptr, nullptr);
        g_object_unref(gfile);
    }
    if (!handler) {
        std::fprintf(stderr, "NSWorkspace: no application opens \"%s\"\n", file.c_str());
        return false;
    }
    bool launched = launch(handler, file.c_str());
    g_object_unref(handler);
    return launched;
}

bool NSWorkspace::openURL(CFURLRef url) {
    if (!url)
        return false;
    CFStringRef string = CFURLGetString(url);
    std::string uri = appkit::utf8(string);
    // file: URLs go through openFile and its existence check; other URIs use the default handler
    // for their scheme, and an empty one returns false.
    if (uri.rfind("file:", 0) == 0) {
        CFRetainPtr<CFStringRef> path = adoptCF(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
        return openFile(path.get());
    }
    GError* error = nullptr;
    gboolean launched = !uri.empty() && g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    g_clear_error(&error);
    return launched;
}

bool NSWorkspace::selectFile(CFStringRef path, CFStringRef inFileViewerRootedAtPath) {
    std::string file = appkit::utf8(path);
    // An empty path falls back to the root folder.
    if (file.empty())
        file = appkit::utf8(inFileViewerRootedAtPath);
    if (file.empty() || !g_file_test(file.c_str(), G_FILE_TEST_EXISTS))
        return false;
    // The file manager's own interface selects the file; the folder is opened when none answers it.
    GError* error = nullptr;
    // A session bus call with a 2000 ms timeout; any reply counts as shown, and errors are
    // dropped.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    bool shown = false;
    if (bus) {
        gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
        const gchar* uris[] = {uri, nullptr};
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
        shown = reply != nullptr;
        if (reply)
            g_variant_unref(reply);
        g_clear_error(&error);
        g_free(uri);
        g_object_unref(bus);
    }
    if (shown)
        return true;
    // Fallback: a folder is opened itself, a file's parent folder is opened instead, so /tmp/a.txt
    // opens /tmp.
    gchar* folder = g_file_test(file.c_str(), G_FILE_TEST_IS_DIR) ? g_strdup(file.c_str())
                                                                  : g_path_get_dirname(file.c_str());
    CFRetainPtr<CFStringRef> folderPath = appkit::cfString(folder);
    g_free(folder);
    return openFile(folderPath.get());
}
