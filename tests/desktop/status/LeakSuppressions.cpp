// LeakSuppressions.cpp - LeakSanitizer skips fontconfig's caches here, as tests/lsan-toolkit.supp does.
// The test program shows windows, so the toolkit's font caches are still held at exit; the list is built
// in because the program's environment is fixed before it starts.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
