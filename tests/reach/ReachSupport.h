// ReachSupport.h - stories with real desktop applications in front: the application started from its
// Debian package on the private display, something selected in it through XTest as a hand selects, the
// agent's hot key pressed, and the context the test plug-in was given.
#pragma once

#include "ExecutionDesktopSupport.h"

#include <HandPress.h>

#include <Carbon/Processes.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <XConnection.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

namespace reach {

using namespace executiondesktop;
using Clock = std::chrono::steady_clock;

// Whether the Debian package is installed (the reason a row is skipped, never failed).
inline bool packageInstalled(const std::string& package) {
    std::string command =
        "dpkg-query -W -f='${Status}' " + package + " 2>/dev/null | grep -q 'install ok installed'";
    return std::system(command.c_str()) == 0;
}

// Whether the row is chosen: KEYVANE_REACH_ROWS, when set, is a comma-separated list of row names.
inline bool rowChosen(const std::string& row) {
    const char* chosen = std::getenv("KEYVANE_REACH_ROWS");
    if (!chosen || !*chosen)
        return true;
    std::stringstream list(chosen);
    for (std::string name; std::getline(list, name, ',');)
        if (name == row)
            return true;
    return false;
}

#define KEYVANE_REACH_ROW(row, package)                                                                      \
    do {                                                                                                     \
        if (!::reach::rowChosen(row))                                                                        \
            GTEST_SKIP() << "row " << row << " not in KEYVANE_REACH_ROWS";                                   \
        if (!::reach::packageInstalled(package))                                                             \
            GTEST_SKIP() << "the Debian package " << package                                                 \
                         << " is not installed (scripts/install-reach-deps.sh installs it)";                 \
    } while (false)

// Waits for the condition, checking every 10 ms, up to the deadline. Applications start slowly on a
// loaded machine: the deadline only bounds a failure, a passing run never waits it out.
inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::seconds limit = std::chrono::seconds(90)) {
    auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// One connection of the test's own to the display, for looking and clicking.
class Desktop {
  public:
    Desktop() = default;
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    // Opened at first use: the test's display is started in SetUp, after the fixture is made.
    Display* display() const {
        if (!m_display.get()) {
            m_display.reset(XOpenDisplay(nullptr));
            // Windows come and go while they are looked at; a query about one that has gone is no fault.
            XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        }
        return m_display.get();
    }

    // The process that made the window (X-Resource client IDs), 0 when unknown.
    pid_t ownerOf(Window window) const {
        XResClientIdSpec query{window, XRES_CLIENT_ID_PID_MASK};
        long count = 0;
        XResClientIdValue* ids = nullptr;
        pid_t pid = 0;
        if (XResQueryClientIds(display(), 1, &query, &count, &ids) == Success) {
            for (long i = 0; i < count && pid <= 0; ++i)
                pid = XResGetClientPid(&ids[i]);
        }
        if (ids)
            XResClientIdsDestroy(count, ids);
        return pid > 0 ? pid : 0;
    }

    // The process owning the PRIMARY selection, 0 when none.
    pid_t selectionOwner() const {
        Window owner = XGetSelectionOwner(display(), XA_PRIMARY);
        return owner == None ? 0 : ownerOf(owner);
    }

    Window activeWindow() const {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        Window window = None;
        if (XGetWindowProperty(display(), DefaultRootWindow(display()),
                               XInternAtom(display(), "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                               &type, &format, &count, &after, &data) == Success &&
            data && count == 1)
            window = *reinterpret_cast<Window*>(data);
        if (data)
            XFree(data);
        return window;
    }

    std::string titleOf(Window window) const {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(display(), window, XInternAtom(display(), "_NET_WM_NAME", False), 0, 4096,
                               False, XInternAtom(display(), "UTF8_STRING", False), &type, &format, &count,
                               &after, &data) == Success &&
            data)
            title.assign(reinterpret_cast<char*>(data), count);
        if (data)
            XFree(data);
        return title;
    }

    struct Frame {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Frame frameOf(Window window) const {
        Frame frame;
        XWindowAttributes attributes{};
        Window child;
        if (XGetWindowAttributes(display(), window, &attributes)) {
            XTranslateCoordinates(display(), window, DefaultRootWindow(display()), 0, 0, &frame.x, &frame.y,
                                  &child);
            frame.width = attributes.width;
            frame.height = attributes.height;
        }
        return frame;
    }

    // Samples of the window's area on the screen, a 16 by 16 grid; empty when it cannot be read.
    std::vector<unsigned long> samplesOf(Window window) const {
        Frame frame = frameOf(window);
        std::vector<unsigned long> samples;
        if (frame.width < 16 || frame.height < 16)
            return samples;
        XImage* image = XGetImage(display(), DefaultRootWindow(display()), frame.x, frame.y,
                                  static_cast<unsigned>(frame.width), static_cast<unsigned>(frame.height),
                                  AllPlanes, ZPixmap);
        if (!image)
            return samples;
        for (int row = 0; row < 16; ++row)
            for (int column = 0; column < 16; ++column)
                samples.push_back(
                    XGetPixel(image, frame.width * (2 * column + 1) / 32, frame.height * (2 * row + 1) / 32));
        XDestroyImage(image);
        return samples;
    }

    // Whether the window shows something a person could act on: its area is not one colour (a window
    // mapped but not drawn yet shows the black root behind it) and looks the same a moment later.
    bool showsItsContent(Window window) const {
        std::vector<unsigned long> first = samplesOf(window);
        if (first.empty() || std::all_of(first.begin(), first.end(),
                                         [&](unsigned long pixel) { return pixel == first.front(); }))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return samplesOf(window) == first;
    }

    // Whether an editor's window shows its page: the middle of the window, where the text area is, has
    // the page's light background. A window drawn only in part (Writer paints its toolbars long before
    // the document under load) shows the toolkit's grey there.
    bool showsItsPage(Window window) const {
        Frame frame = frameOf(window);
        if (frame.width < 16 || frame.height < 16)
            return false;
        XImage* image = XGetImage(display(), DefaultRootWindow(display()), frame.x + frame.width / 2,
                                  frame.y + frame.height / 2, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return false;
        unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        auto channel = [&](unsigned long mask) {
            unsigned long value = pixel & mask;
            while (mask && !(mask & 1)) {
                mask >>= 1;
                value >>= 1;
            }
            return mask ? value * 255 / mask : 0;
        };
        Visual* visual = DefaultVisual(display(), DefaultScreen(display()));
        return channel(visual->red_mask) >= 0xF0 && channel(visual->green_mask) >= 0xF0 &&
               channel(visual->blue_mask) >= 0xF0;
    }

    // Clicks the left button `count` times at (x, y) as a hand does: each click held about 50 ms, the
    // clicks 90 ms apart, well within any toolkit's double-click time.
    void click(int x, int y, int count) const {
        XTestFakeMotionEvent(display(), -1, x, y, CurrentTime);
        XSync(display(), False);
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        for (int i = 0; i < count; ++i) {
            XTestFakeButtonEvent(display(), 1, True, CurrentTime);
            XSync(display(), False);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            XTestFakeButtonEvent(display(), 1, False, CurrentTime);
            XSync(display(), False);
            std::this_thread::sleep_for(std::chrono::milliseconds(90));
        }
    }

  private:
    mutable testsupport::XConnection m_display;
};

// The front application's process name as the agent reads it, or "".
inline std::string frontProcessName() {
    ProcessSerialNumber front = {0, 0};
    CFStringRef name = nullptr;
    if (GetFrontProcess(&front) != noErr || CopyProcessName(&front, &name) != noErr || !name)
        return "";
    CFRetainPtr<CFStringRef> owned = adoptCF(name);
    char buffer[256] = "";
    CFStringGetCString(name, buffer, sizeof buffer, kCFStringEncodingUTF8);
    return buffer;
}

// A picture of the whole screen, for a person to look at: in KEYVANE_REACH_PICTURES when set.
inline void takePicture(const std::string& name) {
    const char* folder = std::getenv("KEYVANE_REACH_PICTURES");
    if (!folder || !*folder)
        return;
    std::filesystem::create_directories(folder);
    std::string command = "import -window root '" + std::string(folder) + "/" + name + ".png' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "could not take the picture %s\n", name.c_str());
}

// The agent with the Recorder plug-in, two shortcuts on it (Control-F5 prefers text, Control-F7 prefers
// files), and the application under test. Applications read the system's data (GSettings schemas,
// icons), so they get /usr/share in XDG_DATA_DIRS and each its own session bus.
class ReachStory : public ShortcutRun {
  protected:
    void SetUp() override {
        ShortcutRun::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::filesystem::create_directories(scratch);
        writeShortcuts(home.configHome(),
                       {{"Recorder.plugin", "/", "Alpha", kKeyF5, true},
                        {"Recorder.plugin", "/", "Gamma", kKeyF7, false}},
                       std::nullopt);
        agent = startAgent(agentProgram(), {{"KEYVANE_TEST_PLUGIN_PATHS", "1"}});
        ASSERT_TRUE(waitUntilServing(*agent)) << agent->errors();
    }

    void TearDown() override {
        // The application is ended by its own ID (one started through the session bus, such as a
        // terminal server, is no child of the session's command); the session then ends by itself and
        // takes its bus and the services the bus started with it, which ending the session's command
        // alone would leave running.
        if (applicationPid > 0) {
            kill(applicationPid, SIGTERM);
            waitFor([&] { return !application || !application->isRunning(); }, std::chrono::seconds(30));
        }
        if (application)
            application->terminate();
        if (agent)
            agent->terminate();
    }

    // Starts the program under its own session bus.
    void startApplication(const std::string& program, const std::vector<std::string>& arguments,
                          std::map<std::string, std::string> environment = {}) {
        std::vector<std::string> command{"--", program};
        command.insert(command.end(), arguments.begin(), arguments.end());
        environment.emplace("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
        environment.emplace("GSETTINGS_BACKEND", "memory");
        environment.emplace("NO_AT_BRIDGE", "1");
        application = std::make_unique<ChildProcess>("/usr/bin/dbus-run-session", command,
                                                     home.root() / "logs", environment);
    }

    // Waits until a window of the process named `name` is the active one (and, when given, its title
    // holds `title`).
    bool waitUntilInFront(const std::string& name, const std::string& title = "") {
        return waitFor([&] {
            if (frontProcessName() != name)
                return false;
            ProcessSerialNumber front = {0, 0};
            if (GetFrontProcess(&front) != noErr || GetProcessPID(&front, &applicationPid) != noErr)
                return false;
            return title.empty() || screen.titleOf(screen.activeWindow()).find(title) != std::string::npos;
        });
    }

    // Selects by `select` once the front application's window shows its content, as a person waits to
    // see it before selecting, and waits until a window of that application owns the PRIMARY selection.
    bool selectUntilOwned(const std::function<void()>& select) {
        ProcessSerialNumber front = {0, 0};
        pid_t frontPid = 0;
        if (GetFrontProcess(&front) != noErr || GetProcessPID(&front, &frontPid) != noErr)
            return false;
        if (!waitFor([&] { return screen.showsItsContent(screen.activeWindow()); }))
            return false;
        select();
        return waitFor([&] { return screen.selectionOwner() == frontPid; }, std::chrono::seconds(10));
    }

    // Presses the hot key as a hand does and waits until the command has run; returns the context the
    // plug-in examined ("utxt TEXT", "list 1 PATH", "null") and the time from the key going down to the
    // command's last call being seen.
    std::string pressForContext(const char* key, std::chrono::milliseconds* took = nullptr) {
        size_t before = countOf(readLog(pluginLog), "PostMenuCleanup");
        auto start = Clock::now();
        std::string pressed = testsupport::pressLikeAHand({"Control_L"}, key);
        EXPECT_EQ(pressed, "");
        bool ran = waitFor([&] { return countOf(readLog(pluginLog), "PostMenuCleanup") > before; },
                           std::chrono::seconds(30));
        if (took)
            *took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        if (!ran)
            return "(no command ran) " + readLog(pluginLog) + agent->output() + agent->errors();
        std::string log = readLog(pluginLog);
        size_t at = log.rfind("ExamineContext ");
        size_t end = log.find("\nHandleSelection", at);
        return log.substr(at + 15, end == std::string::npos ? std::string::npos : end - at - 15);
    }

    Desktop screen;
    std::filesystem::path scratch = home.root() / "scratch folder";
    std::unique_ptr<ChildProcess> agent;
    std::unique_ptr<ChildProcess> application;
    pid_t applicationPid = 0; // the front application's process, once it is in front
};

} // namespace reach
