// DocumentOpen.cpp - GIO picks and starts the desktop's application for a document.
#include "launchservices/DocumentOpen.h"

#include <LaunchServices/LaunchServices.h>

#include <gio/gio.h>

#include <cstdio>

namespace ls {

OSStatus openWithAssignedApplication(const std::filesystem::path& document) {
    GFile* file = g_file_new_for_path(document.c_str());
    gchar* uri = g_file_get_uri(file);
    g_object_unref(file);
    GError* error = nullptr;
    gboolean opened = g_app_info_launch_default_for_uri(uri, nullptr, &error);
    g_free(uri);
    if (opened)
        return noErr;
    // GIO may fail without setting error, so the message falls back to "no application"; every
    // kind of failure ends as kLSApplicationNotFoundErr.
    std::fprintf(stderr, "LaunchServices: cannot open %s: %s\n", document.c_str(),
                 error ? error->message : "no application");
    if (error)
        g_error_free(error);
    return kLSApplicationNotFoundErr;
}

} // namespace ls
