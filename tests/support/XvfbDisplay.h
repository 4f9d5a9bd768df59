// XvfbDisplay.h - a private X display (Xvfb, optionally with the openbox window manager) for desktop tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>

namespace testsupport {

// One X server per test program: started at first use on a free display number, DISPLAY pointed at
// it, and stopped (with its window manager) when the program exits. Code under test may keep its own
// connections open across tests, which is why the display outlives each test.
class XvfbDisplay {
  public:
    enum class WindowManager { none, openbox };

    // The program's display, started if needed. Asking for openbox later starts it on the same display.
    // Check ready() (or use KEYVANE_REQUIRE_XVFB) before relying on it.
    static XvfbDisplay& shared(WindowManager windowManager = WindowManager::none);

    // Whether the Xvfb program is installed at all (the one reason for a test to skip).
    static bool xvfbInstalled();

    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool ready() const { return m_failure.empty(); }
    // Why starting failed, with the server's or window manager's own messages.
    const std::string& failure() const { return m_failure; }
    // ":N"
    const std::string& name() const { return m_name; }

  private:
    XvfbDisplay();
    void startServer();
    void startWindowManager();
    std::string logOf(const std::string& file) const;

    std::string m_folder;
    std::string m_name;
    std::string m_failure;
    pid_t m_server = 0;
    pid_t m_windowManager = 0;
};

} // namespace testsupport

// Skips the test when Xvfb is not installed; fails it when the display cannot be started.
#define KEYVANE_REQUIRE_XVFB(windowManager)                                                                  \
    do {                                                                                                     \
        if (!::testsupport::XvfbDisplay::xvfbInstalled())                                                    \
            GTEST_SKIP() << "Xvfb is not installed";                                                         \
        auto& display_ = ::testsupport::XvfbDisplay::shared(windowManager);                                  \
        ASSERT_TRUE(display_.ready()) << display_.failure();                                                 \
    } while (false)
