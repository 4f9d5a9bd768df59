// ScriptDesktopTests.cpp - the desktop queries on a private X display, and the terminals' alias provider with
// xev standing in for xterm.
#include "OsaTestSupport.h"

#include <XvfbDisplay.h>

#include <Carbon/Processes.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs the keyvane desktop queries against an X display with the openbox window manager.
// DesktopScriptTest opens its own X connection and listens for property changes on the root
// window. Each test first makes some process the front one, either by mapping a window of its own
// or by spawning a process group. waitFor then blocks until GetFrontProcess reports that pid, and
// only after that does the test load scripts, run them and compare their display text. TearDown
// kills and reaps any spawned group before closing the X connection and the component. environ is
// declared so that posix_spawnp can hand the test's environment to the child.
extern char** environ;

using osatest::ScriptingComponentTest;
using testsupport::XvfbDisplay;

namespace {

// Returns -1 when either lookup fails, so the result never matches a real pid in the waits.
pid_t frontPid() {
    ProcessSerialNumber psn{};
    pid_t pid = -1;
    if (GetFrontProcess(&psn) != noErr || GetProcessPID(&psn, &pid) != noErr)
        return -1;
    return pid;
}

// Polls the condition while the X connection reports events; false after a deadline a working build
// never reaches.
bool waitFor(Display* display, const std::function<bool()>& condition) {
    // One deadline of 20 seconds covers the whole wait, not each poll.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        // Queued events are read and dropped so the connection's socket is the only thing left to
        // wait on. The root property changes selected in SetUp make that socket readable when the
        // window manager changes focus.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd readable{ConnectionNumber(display), POLLIN, 0};
        // Each poll waits at most 100 ms so the condition is checked again even without X traffic.
        // With 350 ms left it waits 100 ms; with 40 ms left it waits 40 ms.
        poll(&readable, 1, static_cast<int>(std::min<long>(left.count(), 100)));
    }
    return true;
}

class DesktopScriptTest : public ScriptingComponentTest {
  protected:
    void SetUp() override {
        // The display requirement is checked first. XOpenDisplay(nullptr) then connects to the
        // display named by DISPLAY.
        KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::openbox);
        ScriptingComponentTest::SetUp();
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        // Makes the window manager's updates to root properties wake waitFor's poll.
        XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
    }
    void TearDown() override {
        // group is set only after a spawn succeeds. The negative pid signals the whole process
        // group, and waitpid(-group) reaps every member until none are left.
        if (group > 0) {
            kill(-group, SIGKILL);
            while (waitpid(-group, nullptr, 0) > 0) {
            }
        }
        if (display)
            XCloseDisplay(display);
        ScriptingComponentTest::TearDown();
    }

    Display* display = nullptr;
    pid_t group = 0;
};

} // namespace

TEST_F(DesktopScriptTest, FrontWindowTitleIsTheActiveWindowsUtf8Name) {
    // The window belongs to this test process, so mapping it should make getpid() the front pid.
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 100, 0, 0, 0);
    const std::string title = "me@host: ~/Grüße";
    // The legacy name is deliberately different, so the check below shows that the UTF-8
    // _NET_WM_NAME is read and not this name.
    XStoreName(display, window, "latin fallback");
    // The format is 8 and the length is counted in UTF-8 bytes: "ü" and "ß" each count as two.
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XMapWindow(display, window);
    XFlush(display);
    ASSERT_TRUE(waitFor(display, [] { return frontPid() == getpid(); }));

    // The base class is named explicitly because the fixture's Display* member `display` hides the
    // inherited display() method.
    EXPECT_EQ(ScriptingComponentTest::display(run(load("return keyvane.frontWindowTitle()"))), title);
    EXPECT_EQ(ScriptingComponentTest::display(run(load("return keyvane.frontProcessID()"))),
              std::to_string(getpid()));
    XDestroyWindow(display, window);
    XFlush(display);
}

TEST_F(DesktopScriptTest, XtermAliasProviderGivesTheShellsWorkingFolder) {
    // xev plays xterm: its child (a sleeping stand-in for the shell) works in the folder.
    auto folder = home.home() / "projects" / "keyvane";
    std::filesystem::create_directories(folder);
    // POSIX_SPAWN_SETPGROUP with group 0 gives the child a new process group whose id is its own
    // pid. That is why group = terminal lets TearDown reach sh, xev and the background sleep.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::string folderText = folder.string();
    // The folder is passed as $0, so its text is never part of the command string. exec turns the
    // spawned pid into xev, which is also the parent of the backgrounded sleep.
    const char* argv[] = {"sh", "-c", "cd \"$0\" && { sleep 60 & } && exec xev -name xterm-stand-in",
                          folderText.c_str(), nullptr};
    pid_t terminal = 0;
    ASSERT_EQ(posix_spawnp(&terminal, "sh", nullptr, &attributes, const_cast<char**>(argv), environ), 0);
    posix_spawnattr_destroy(&attributes);
    group = terminal;
    // The script asks about the front process, so it must not run before xev's window has focus.
    ASSERT_TRUE(waitFor(display, [&] { return frontPid() == terminal; })) << "front is " << frontPid();

    auto script = std::filesystem::path(KEYVANE_AGENT_RESOURCES) / "terminals" / "ShellFolder.lua";
    OSAID scriptID = kOSANullScript;
    ASSERT_EQ(loadFile(script, &scriptID), noErr) << errorMessage();
    OSAID value = run(scriptID);
    // A list holding one file reference to the folder is expected. It displays as {file "<path>"}.
    EXPECT_EQ(ScriptingComponentTest::display(value), "{file \"" + folder.string() + "\"}");
}

TEST_F(DesktopScriptTest, TheTerminalsWindowTitleNamesTheActiveTabsFolder) {
    // The test process plays a multi-tab terminal: its window's title is what the shell of the active
    // tab set. A folder there wins, when it is one of this machine's.
    auto folder = home.home() / "tab two";
    std::filesystem::create_directories(folder);
    // Trailing spaces and newlines are trimmed, for example "box\n" becomes "box". If the file
    // holds only blanks, find_last_not_of gives npos, npos + 1 wraps to 0, and the whole string is
    // erased.
    std::string host = testsupport::readFile("/proc/sys/kernel/hostname");
    host.erase(host.find_last_not_of(" \n") + 1);
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 100, 0, 0, 0);
    XMapWindow(display, window);
    XFlush(display);
    ASSERT_TRUE(waitFor(display, [] { return frontPid() == getpid(); }));
    auto script = std::filesystem::path(KEYVANE_AGENT_RESOURCES) / "terminals" / "ShellFolder.lua";
    OSAID scriptID = kOSANullScript;
    ASSERT_EQ(loadFile(script, &scriptID), noErr) << errorMessage();

    // In each case folderWins says whether the script's answer should be exactly the folder. The
    // cases are this host's prompt forms and the path-first form. A foreign host, or a title with
    // no path, must not give the folder.
    struct Case {
        std::string title;
        bool folderWins;
    } cases[] = {
        {"me@" + host + ": " + folder.string(), true},
        {"Terminal - me@" + host + ": " + folder.string(), true},
        {folder.string() + " : bash", true},
        {"me@elsewhere.example: " + folder.string(), false},
        {"Terminal", false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.title);
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                        XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(testCase.title.data()),
                        static_cast<int>(testCase.title.size()));
        // XSync makes sure the server holds the new title before the script reads it.
        XSync(display, False);
        std::string found = ScriptingComponentTest::display(run(scriptID));
        // In the false cases only a mismatch is required; whatever else the script returns is
        // accepted.
        EXPECT_EQ(found == "{file \"" + folder.string() + "\"}", testCase.folderWins) << found;
    }
    XDestroyWindow(display, window);
    XFlush(display);
}
