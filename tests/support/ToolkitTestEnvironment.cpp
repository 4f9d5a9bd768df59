// ToolkitTestEnvironment.cpp - for test programs that run the toolkit in process: no accessibility bridge,
// and LeakSanitizer skips what fontconfig keeps until exit.
#include <cstdlib>

namespace {
// Before main, so before the toolkit starts.
const bool kAccessibilityBridgeOff = (setenv("NO_AT_BRIDGE", "1", 0), true);
} // namespace

// The same rule as tests/lsan-toolkit.supp, which the test runner does not pass to this program.
extern "C" const char* __lsan_default_suppressions() {
    return kAccessibilityBridgeOff ? "leak:libfontconfig.so\n" : "";
}
