// ExecutionDesktopSupport.h - shortcuts of any command written for the agent, test plug-ins installed in the
// home, and the agent's windows on screen.
#pragma once

#include "AgentDesktopSupport.h"

#include <XvfbDisplay.h>

#include <X11/Xatom.h>

#include <functional>

namespace executiondesktop {

using namespace agentdesktop;

struct Shortcut {
    std::string plugin;
    std::string submenu;
    std::string name;
    Key key;
    bool prefersText = false;
};

// Writes the shared domain's file with these shortcuts (all with Control) and, when given, the bezel
// picture; replaced in one step, as the configuration application saves it.
inline void writeShortcuts(const std::filesystem::path& configHome, const std::vector<Shortcut>& shortcuts,
                           const std::optional<std::string>& bezelImage) {
    SetKeyvaneIdentifiers();
    char domain[256];
    CFStringGetCString(kKeyvaneIdentifier, domain, sizeof domain, kCFStringEncodingUTF8);
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                        "<key>VERSION</key><integer>2</integer>\n<key>CM_SHORTCUTS</key>\n<array>\n";
    for (const Shortcut& shortcut : shortcuts)
        plist += "<dict><key>PLUGIN</key><string>" + shortcut.plugin + "</string><key>SUBMENU</key><string>" +
                 shortcut.submenu + "</string><key>NAME</key><string>" + shortcut.name +
                 "</string><key>KEYCHAR</key><string>k</string><key>MODIFIERS</key><integer>" +
                 std::to_string(kControlKey) + "</integer><key>KEYCODE</key><integer>" +
                 std::to_string(shortcut.key.virtualCode) + "</integer><key>PREFERS_TEXT_CONTEXT</key>" +
                 (shortcut.prefersText ? "<true/>" : "<false/>") + "</dict>\n";
    plist += "</array>\n";
    if (bezelImage)
        plist += "<key>BEZEL_IMAGE</key><string>" + *bezelImage + "</string>\n";
    plist += "</dict>\n</plist>\n";
    std::filesystem::path file = configHome / "preferences" / (std::string(domain) + ".plist");
    testsupport::writeFile(file.string() + ".new", plist);
    std::filesystem::rename(file.string() + ".new", file);
}

struct ScreenWindow {
    int width = 0, height = 0;
    int x = 0, y = 0; // its place on the screen
};

// The viewable windows whose client sets _NET_WM_PID to `pid`.
inline std::vector<ScreenWindow> viewableWindowsOf(Display* display, pid_t pid) {
    std::vector<ScreenWindow> found;
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    std::function<void(Window)> visit = [&](Window window) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return;
        for (unsigned i = 0; i < count; ++i) {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                   &items, &after, &data) == Success &&
                data) {
                long owner = *reinterpret_cast<long*>(data);
                XFree(data);
                XWindowAttributes attributes;
                Window child;
                ScreenWindow shown;
                if (owner == pid && XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable &&
                    XTranslateCoordinates(display, children[i], DefaultRootWindow(display), 0, 0, &shown.x,
                                          &shown.y, &child)) {
                    shown.width = attributes.width;
                    shown.height = attributes.height;
                    found.push_back(shown);
                }
            }
            visit(children[i]);
        }
        if (children)
            XFree(children);
    };
    visit(DefaultRootWindow(display));
    return found;
}

// Whether a bezel (a 200 × 200 picture) of the process comes on screen.
inline bool bezelAppears(pid_t pid) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // Windows come and go while the tree is walked; a query about one that has gone is no fault.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    bool appeared = eventually([&] {
        for (const ScreenWindow& window : viewableWindowsOf(display, pid))
            if (window.width == 200 && window.height == 200)
                return true;
        return false;
    });
    XCloseDisplay(display);
    return appeared;
}

// The agent started on the private display with openbox, the Recorder plug-in installed in its home.
class ShortcutRun : public ::testing::Test {
  protected:
    void SetUp() override {
        KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::openbox);
        installRecorder(home.dataHome());
    }

    // The agent as the user's session starts it: the image loader's file-type database is found in
    // /usr/share, which the test home's own XDG_DATA_DIRS leaves out.
    std::unique_ptr<ChildProcess> startAgent(const std::string& program = agentProgram(),
                                             std::map<std::string, std::string> overrides = {}) {
        const char* dirs = std::getenv("XDG_DATA_DIRS");
        overrides.emplace("XDG_DATA_DIRS", std::string(dirs ? dirs : "") + ":/usr/local/share:/usr/share");
        return agentdesktop::startAgent(home, pluginLog, std::move(overrides), program);
    }

    testsupport::TempHome home;
    std::filesystem::path pluginLog = home.root() / "plugin.log";
};

} // namespace executiondesktop
