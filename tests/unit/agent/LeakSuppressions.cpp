// LeakSuppressions.cpp - LeakSanitizer skips the toolkit's own caches in this program (fonts, the session bus
// of the accessibility bridge, GLib's per-process data): the menus are real GTK menus, and the program's
// environment cannot carry the suppression file reliably through test discovery.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\n";
}
