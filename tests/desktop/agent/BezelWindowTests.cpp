// BezelWindowTests.cpp - a bezel shown by a real application: found on screen with X queries where the
// geometry puts it, and gone after its fade.
#include "AgentDesktopSupport.h"

#include <XvfbDisplay.h>

#include <X11/Xatom.h>

#include <cmath>
#include <cstdlib>
#include <functional>

using namespace agentdesktop;

namespace {

struct ScreenWindow {
    Window id = 0;
    int x = 0, y = 0, width = 0, height = 0; // top-left origin, as X has it
};

// The viewable windows whose client sets _NET_WM_PID to `pid`, with their places on the root window.
std::vector<ScreenWindow> viewableWindowsOf(Display* display, pid_t pid) {
    std::vector<ScreenWindow> found;
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    std::function<void(Window)> visit = [&](Window window) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return;
        for (unsigned i = 0; i < count; ++i) {
            Window child = children[i];
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, child, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &after, &data) == Success &&
                data) {
                long owner = *reinterpret_cast<long*>(data);
                XFree(data);
                XWindowAttributes attributes;
                if (owner == pid && XGetWindowAttributes(display, child, &attributes) &&
                    attributes.map_state == IsViewable) {
                    ScreenWindow entry{child, 0, 0, attributes.width, attributes.height};
                    Window unused;
                    XTranslateCoordinates(display, child, DefaultRootWindow(display), 0, 0, &entry.x,
                                          &entry.y, &unused);
                    found.push_back(entry);
                }
            }
            visit(child);
        }
        if (children)
            XFree(children);
    };
    visit(DefaultRootWindow(display));
    return found;
}

// The work area (x, y, width, height, top-left origin) the window manager announces; the screen without one.
std::vector<long> workArea(Display* display) {
    Atom atom = XInternAtom(display, "_NET_WORKAREA", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    std::vector<long> area{0, 0, DisplayWidth(display, 0), DisplayHeight(display, 0)};
    if (XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 4, False, XA_CARDINAL, &type,
                           &format, &items, &after, &data) == Success &&
        data) {
        if (items >= 4)
            area.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + 4);
        XFree(data);
    }
    return area;
}

// The session's data folders as a desktop has them: the image loader finds the file-type database in
// /usr/share, which the test home's own XDG_DATA_DIRS leaves out.
std::map<std::string, std::string> sessionDataFolders() {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    return {{"XDG_DATA_DIRS", std::string(dirs ? dirs : "") + ":/usr/local/share:/usr/share"}};
}

class BezelOnScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::openbox);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        // Windows come and go while the tree is walked; a query about one that has gone is no fault.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    void TearDown() override {
        if (display)
            XCloseDisplay(display);
    }

    testsupport::TempHome home;
    Display* display = nullptr;
};

} // namespace

TEST_F(BezelOnScreen, AppearsInTheLowerMiddleAndIsGoneAfterTheFade) {
    ChildProcess host(KEYVANE_BEZEL_SHOW, {"Sharpen All Pictures In The Folder", "Check", "Bezel Images"},
                      home.root() / "logs", sessionDataFolders());
    ASSERT_TRUE(host.waitForOutput("shown")) << host.errors();

    std::vector<ScreenWindow> windows;
    ASSERT_TRUE(eventually([&] {
        windows = viewableWindowsOf(display, host.pid());
        return !windows.empty();
    })) << host.errors();
    ASSERT_EQ(windows.size(), 1u);
    const ScreenWindow& bezel = windows.front();
    EXPECT_EQ(bezel.width, 200); // the picture's size
    EXPECT_EQ(bezel.height, 200);

    // Centred on the work area, its centre a third of the way up from the work area's lower edge.
    std::vector<long> area = workArea(display);
    double screenHeight = DisplayHeight(display, 0);
    double visibleY = screenHeight - static_cast<double>(area[1] + area[3]); // lower edge, y upwards
    double originY = visibleY + area[3] / 3.0 - 100.0;
    double expectedTop = screenHeight - (originY + 200.0);
    double expectedLeft = area[0] + area[2] / 2.0 - 100.0;
    EXPECT_LE(std::abs(bezel.x - expectedLeft), 1.0) << bezel.x;
    EXPECT_LE(std::abs(bezel.y - expectedTop), 1.0) << bezel.y;

    ASSERT_TRUE(eventually([&] { return viewableWindowsOf(display, host.pid()).empty(); }));
    EXPECT_TRUE(host.isRunning());
    EXPECT_EQ(host.terminate(), 0) << host.errors();
}

TEST_F(BezelOnScreen, EachBezelHasItsOwnWindowAndAMissingPictureHasNone) {
    ChildProcess host(KEYVANE_BEZEL_SHOW,
                      {"Nothing", "NoSuchPicture", "Error Bezels",  // no such file: no window
                       "Cannot load", "CannotLoad", "Error Bezels", //
                       "Broken", "PluginError", "Error Bezels",     // a second one on top of the first
                       "Elsewhere", "Check", "No Such Folder"},
                      home.root() / "logs", sessionDataFolders());
    ASSERT_TRUE(host.waitForOutput("shown")) << host.errors();
    std::vector<ScreenWindow> windows;
    ASSERT_TRUE(eventually([&] {
        windows = viewableWindowsOf(display, host.pid());
        return windows.size() >= 2;
    }));
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].x, windows[1].x);
    EXPECT_EQ(windows[0].y, windows[1].y);
    ASSERT_TRUE(eventually([&] { return viewableWindowsOf(display, host.pid()).empty(); }));
    EXPECT_EQ(host.terminate(), 0) << host.errors();
}
