// ScenarioSupport.cpp - installing into the story's home, starting the installed programs, reading their
// widget maps and clicking, screenshots, the stand-in desktop tools and the preferences as stored.
#include "ScenarioSupport.h"

#include "ConfigDesktopSupport.h"

#include <KeyvaneIdentifiers.h>
#include <XvfbDisplay.h>

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPreferences.h>

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace scenarios {

namespace {

// Where the desktop tools the example plug-ins call are stood in for: each call is appended to a log.
const char* kClipboardTool = R"(#!/bin/sh
# xclip stand-in: the text put on the clipboard, one entry per call.
text=$(cat)
printf 'clipboard %s\n%s\n--\n' "$*" "$text" >> "@LOG@"
)";
const char* kMessageTool = R"(#!/bin/sh
# notify-send stand-in: the message shown, one entry per call.
printf 'message %s\n--\n' "$*" >> "@LOG@"
)";

void writeTool(const fs::path& file, std::string script, const fs::path& log) {
    script.replace(script.find("@LOG@"), 5, log.string());
    testsupport::writeFile(file, script);
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::string readIfThere(const fs::path& file) {
    std::error_code error;
    return fs::exists(file, error) ? testsupport::readFile(file) : std::string();
}

std::string utf8(CFStringRef string) {
    char buffer[1024] = "";
    if (string && CFGetTypeID(string) == CFStringGetTypeID())
        CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
    return buffer;
}

int integerIn(CFDictionaryRef record, CFStringRef key) {
    auto number = static_cast<CFNumberRef>(CFDictionaryGetValue(record, key));
    int value = -1;
    if (number && CFGetTypeID(number) == CFNumberGetTypeID())
        CFNumberGetValue(number, kCFNumberIntType, &value);
    return value;
}

StoredShortcut shortcutOf(CFDictionaryRef record) {
    StoredShortcut shortcut;
    shortcut.plugin = utf8(static_cast<CFStringRef>(CFDictionaryGetValue(record, CFSTR("PLUGIN"))));
    shortcut.name = utf8(static_cast<CFStringRef>(CFDictionaryGetValue(record, CFSTR("NAME"))));
    shortcut.modifiers = integerIn(record, CFSTR("MODIFIERS"));
    shortcut.keyCode = integerIn(record, CFSTR("KEYCODE"));
    shortcut.prefersText = CFDictionaryGetValue(record, CFSTR("PREFERS_TEXT_CONTEXT")) == kCFBooleanTrue;
    return shortcut;
}

CFRetainPtr<CFPropertyListRef> storedValue(CFStringRef key) {
    SetKeyvaneIdentifiers();
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);
    return adoptCF(CFPreferencesCopyAppValue(key, kKeyvaneIdentifier));
}

int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

std::string escapedForXml(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else
            out += c;
    }
    return out;
}

} // namespace

namespace {

// The screen at a story's first failure, while its windows are still up.
class ScreenAtFailure : public ::testing::EmptyTestEventListener {
  public:
    static Story*& current() {
        static Story* story = nullptr;
        return story;
    }
    static bool& saved() {
        static bool done = false;
        return done;
    }
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed() || !current() || saved())
            return;
        saved() = true;
        current()->saveFailureScreen();
    }
};

} // namespace

void Story::saveFailureScreen() const {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (display && test)
        saveScreen(std::string(test->test_suite_name()) + "-at-failure");
}

void Story::SetUp() {
    static bool listening = false;
    if (!listening) {
        ::testing::UnitTest::GetInstance()->listeners().Append(new ScreenAtFailure);
        listening = true;
    }
    ScreenAtFailure::current() = this;
    ScreenAtFailure::saved() = false;
    KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::openbox);
    // What every program started here inherits: no accessibility bus, X11, the leaks the toolkit and the
    // agent keep until exit skipped, the system's icons and MIME database, and the stand-in tools first.
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GDK_BACKEND", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("GTK_MODULES");
    unsetenv("DESTDIR");
    unsetenv("LD_LIBRARY_PATH");
    setenv("LSAN_OPTIONS", "suppressions=" KEYVANE_LSAN_SUPPRESSIONS ":print_suppressions=0", 1);
    std::string dataDirs = std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "";
    setenv("XDG_DATA_DIRS", (dataDirs + ":/usr/local/share:/usr/share").c_str(), 1);
    configdesktop::shareSystemMimeDatabase(home.dataHome());
    writeTool(tools / "xclip", kClipboardTool, home.root() / "clipboard.log");
    writeTool(tools / "notify-send", kMessageTool, home.root() / "messages.log");
    static const std::string originalPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (tools.string() + ":" + originalPath).c_str(), 1);
    fs::create_directories(maps);
    fs::create_directories(logs);

    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(install());
}

void Story::TearDown() {
    ScreenAtFailure::current() = nullptr;
    // Programs started detached (the agent from the status panel or the login launcher) run from the
    // installed copy in this story's home: they are this story's to end. Asked first, so that what they
    // have printed reaches their logs.
    auto startedHere = [&] {
        std::vector<pid_t> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc", error)) {
            std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::error_code linkError;
            std::string executable = fs::read_symlink(entry.path() / "exe", linkError).string();
            if (!linkError && executable.rfind(home.root().string() + "/", 0) == 0)
                found.push_back(static_cast<pid_t>(std::stoi(name)));
        }
        return found;
    };
    for (pid_t pid : startedHere())
        kill(pid, SIGTERM);
    if (!eventually([&] { return startedHere().empty(); })) {
        for (pid_t pid : startedHere())
            kill(pid, SIGKILL);
    }
    eventually([&] { return runningAgents().empty(); });
    // What the programs said, for a story that went wrong: the last lines of each log.
    if (HasFailure()) {
        // Kept beside the screenshots, with the widget maps, for a look after the run.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        fs::path kept = configdesktop::artefactFolder() / (std::string(test->test_suite_name()) + "-logs");
        std::error_code error;
        fs::remove_all(kept, error);
        fs::create_directories(kept, error);
        fs::copy(logs, kept, fs::copy_options::recursive, error);
        fs::copy(maps, kept, fs::copy_options::recursive, error);
        for (const auto& entry : fs::directory_iterator(logs, error)) {
            std::string text = readIfThere(entry.path());
            if (text.size() > 3000)
                text = "..." + text.substr(text.size() - 3000);
            if (!text.empty())
                std::cerr << "--- " << entry.path().filename().string() << "\n" << text << "\n";
        }
    }
    if (display)
        XCloseDisplay(display);
}

fs::path Story::appBundle() const {
    return prefix() / KEYVANE_INSTALL_LIBDIR / "keyvane/Keyvane.app";
}

fs::path Story::preferencesFile() const {
    return home.configHome() / "preferences/org.keyvane.Keyvane.plist";
}

bool Story::install() {
    fs::path log = logs / "install.log";
    std::string command = "cmake --install '" KEYVANE_BUILD_DIR "' --prefix '" + prefix().string() + "' > '" +
                          log.string() + "' 2>&1";
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << readIfThere(log);
    EXPECT_TRUE(fs::exists(installedManifest()));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(agentProgram());
}

void Story::uninstall() {
    std::string command = "xargs -d '\\n' rm -f -- < '" + installedManifest().string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

std::unique_ptr<ChildProcess> Story::startKeyvane() {
    auto app = std::make_unique<ChildProcess>(
        keyvaneLink().string(), std::vector<std::string>{}, logs,
        std::map<std::string, std::string>{{"GTK_MODULES", KEYVANE_WIDGET_MAP_MODULE},
                                           {"KEYVANE_WIDGET_MAP", maps.string()}});
    bool shown = eventually([&] { return hasWidget("Keyvane", "Keyvane", "Status…") || !app->isRunning(); }) &&
                 app->isRunning();
    EXPECT_TRUE(shown) << "the installed Keyvane showed no main window\n" << app->output() << app->errors();
    return app;
}

std::unique_ptr<ChildProcess> Story::startAgent() {
    auto agent = std::make_unique<ChildProcess>(
        agentProgram().string(), std::vector<std::string>{}, logs,
        std::map<std::string, std::string>{{"GTK_MODULES", KEYVANE_WIDGET_MAP_MODULE},
                                           {"KEYVANE_WIDGET_MAP", maps.string()}});
    bool serving = eventually([&] { return agentServes() || !agent->isRunning(); }) && agent->isRunning();
    EXPECT_TRUE(serving) << agent->output() << agent->errors();
    return agent;
}

std::vector<pid_t> Story::runningAgents() const {
    std::vector<pid_t> found;
    std::error_code error;
    fs::path wanted = fs::weakly_canonical(agentProgram(), error);
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code linkError;
        fs::path executable = fs::read_symlink(entry.path() / "exe", linkError);
        if (!linkError && executable == wanted)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

std::vector<Widget> Story::widgetsOf(const std::string& program) const {
    std::vector<Widget> widgets;
    std::istringstream lines(readIfThere(maps / (program + ".map")));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '\t'))
            fields.push_back(field);
        if (fields.size() != 11)
            continue;
        Widget widget{fields[0], fields[1], fields[2], fields[3]};
        widget.x = std::atoi(fields[4].c_str());
        widget.y = std::atoi(fields[5].c_str());
        widget.width = std::atoi(fields[6].c_str());
        widget.height = std::atoi(fields[7].c_str());
        widget.sensitive = fields[8] == "1";
        widget.windowX = std::atoi(fields[9].c_str());
        widget.windowY = std::atoi(fields[10].c_str());
        widgets.push_back(widget);
    }
    return widgets;
}

namespace {

std::optional<Widget> findIn(const std::vector<Widget>& widgets, const std::string& window, const std::string& text) {
    for (const Widget& widget : widgets) {
        bool inWindow = window.empty() ? widget.kind == "popup" : widget.kind == "window" && widget.window == window;
        if (inWindow && widget.text == text && widget.width > 0 && widget.height > 0)
            return widget;
    }
    return std::nullopt;
}

} // namespace

bool Story::hasWidget(const std::string& program, const std::string& window, const std::string& text) const {
    return findIn(widgetsOf(program), window, text).has_value();
}

size_t Story::countWidgets(const std::string& program, const std::string& window, const std::string& text) const {
    std::vector<Widget> widgets = widgetsOf(program);
    return size_t(std::count_if(widgets.begin(), widgets.end(), [&](const Widget& widget) {
        return widget.kind == "window" && widget.window == window && widget.text == text;
    }));
}

std::vector<std::string> Story::listRows(const std::string& program, const std::string& window) const {
    std::vector<std::string> rows;
    for (const Widget& widget : widgetsOf(program))
        if (widget.window == window && widget.type == "GtkTreeViewRow")
            rows.push_back(widget.text);
    return rows;
}

std::optional<Widget> Story::waitForWidget(const std::string& program, const std::string& window,
                                           const std::string& text) {
    std::optional<Widget> found;
    eventually([&] { return (found = findIn(widgetsOf(program), window, text)).has_value(); });
    EXPECT_TRUE(found) << "no \"" << text << "\" in " << (window.empty() ? "a menu" : window) << " of " << program
                       << "; on screen:\n"
                       << describe(widgetsOf(program));
    return found;
}

namespace {

// The top-level window (a window manager's frame, or a menu) that holds the point.
Window topWindowAt(Display* display, int x, int y) {
    Window root = DefaultRootWindow(display);
    Window child = 0;
    int insideX = 0;
    int insideY = 0;
    XTranslateCoordinates(display, root, root, x, y, &insideX, &insideY, &child);
    return child;
}

// The top-level window that holds a program's window: the frame the window manager put around it.
Window topWindowOf(Display* display, Window window) {
    Window root = DefaultRootWindow(display);
    while (window) {
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window ignored = 0;
        if (!XQueryTree(display, window, &ignored, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root)
            return window;
        window = parent;
    }
    return 0;
}

} // namespace

bool Story::clickWidget(const std::string& program, const std::string& window, const std::string& text) {
    return clickFound(program, window, "\"" + text + "\"",
                      [&](const std::vector<Widget>& widgets) { return findIn(widgets, window, text); });
}

bool Story::clickFound(const std::string& program, const std::string& window, const std::string& what,
                       const std::function<std::optional<Widget>(const std::vector<Widget>&)>& find) {
    // A window that has just come up may still be placed by the window manager, or lie under another:
    // the pointer goes where the map says only once the map and the screen agree on what is there.
    std::optional<Widget> widget;
    bool onTop = eventually([&] {
        widget = find(widgetsOf(program));
        if (!widget)
            return false;
        int x = widget->x + widget->width / 2;
        int y = widget->y + widget->height / 2;
        auto previous = XSetErrorHandler(ignoreXErrors);
        Window top = topWindowAt(display, x, y);
        bool placed = true;
        Window expected = top;
        if (!window.empty()) {
            Window client = configdesktop::findWindowNamed(display, window);
            expected = topWindowOf(display, client);
            int originX = 0;
            int originY = 0;
            Window child = 0;
            placed = client && XTranslateCoordinates(display, client, DefaultRootWindow(display), 0, 0, &originX,
                                                     &originY, &child) &&
                     originX == widget->windowX && originY == widget->windowY;
        }
        XSetErrorHandler(previous);
        return placed && top != 0 && top == expected;
    });
    EXPECT_TRUE(onTop) << what << " of " << (window.empty() ? "a menu" : window) << " of " << program
                       << " is not to be seen; the program shows:\n"
                       << describe(widgetsOf(program));
    if (!onTop)
        return false;
    click(widget->x + widget->width / 2, widget->y + widget->height / 2);
    return true;
}

bool Story::chooseMenuItem(const std::string& program, const std::string& text) {
    std::optional<Widget> item = waitForWidget(program, "", text);
    if (!item)
        return false;
    EXPECT_TRUE(eventually(menuIsTracking)) << "the menu holds no grab";
    // Pointing first opens a submenu or highlights the item, as a person's hand moves before it clicks.
    movePointer(item->x + item->width / 2, item->y + item->height / 2);
    click(item->x + item->width / 2, item->y + item->height / 2);
    return true;
}

bool Story::assignHotKey(const std::string& row, const std::vector<std::string>& itemPath,
                         agentdesktop::Key key, const std::string& keyName) {
    if (itemPath.empty()) {
        if (!clickWidget("Keyvane", "Keyvane", "Set Hot Key…"))
            return false;
    } else {
        // The menu button shows its first command, not a name: it is the last button of the row.
        auto lastButtonOfRow = [&](const std::vector<Widget>& widgets) {
            std::optional<Widget> label = findIn(widgets, "Keyvane", row);
            std::optional<Widget> button;
            for (const Widget& widget : widgets)
                if (label && widget.window == "Keyvane" && widget.type == "GtkButton" &&
                    std::abs((widget.y + widget.height / 2) - (label->y + label->height / 2)) < label->height / 2 &&
                    (!button || widget.x > button->x))
                    button = widget;
            return button;
        };
        if (!clickFound("Keyvane", "Keyvane", "the menu button of the row " + row, lastButtonOfRow))
            return false;
    }
    for (const std::string& item : itemPath) {
        if (!chooseMenuItem("Keyvane", item))
            return false;
    }
    // The sheet takes the keys once it is the active window.
    if (!waitForWidget("Keyvane", "Hot Key", "Assign"))
        return false;
    bool active = eventually([&] { return isActiveWindow("Hot Key"); });
    EXPECT_TRUE(active) << "the hot-key sheet never became the active window";
    if (!active)
        return false;
    pressWithControl(key);
    bool shown = eventually([&] {
        for (const Widget& widget : widgetsOf("Keyvane"))
            if (widget.window == "Hot Key" && widget.text.find(keyName) != std::string::npos)
                return true;
        return false;
    });
    EXPECT_TRUE(shown) << "the sheet does not show " << keyName << ":\n" << describe(widgetsOf("Keyvane"));
    if (!shown || !clickWidget("Keyvane", "Hot Key", "Assign"))
        return false;
    bool closed = eventually([&] { return !hasWidget("Keyvane", "Hot Key", "Assign"); });
    EXPECT_TRUE(closed) << "the sheet stayed open";
    return closed;
}

bool Story::pressInStatusPanel(const std::string& button, const std::string& after) {
    if (!hasWidget("Keyvane", "Status", button) && !clickWidget("Keyvane", "Keyvane", "Status…"))
        return false;
    // The panel may lie behind another window by now; a person brings it forward first.
    if (!activateWindow("Status"))
        return false;
    if (!clickWidget("Keyvane", "Status", button))
        return false;
    return after.empty() || waitForWidget("Keyvane", "Status", after).has_value();
}

bool Story::helperInstalled() const {
    std::error_code error;
    fs::path settings = home.configHome() / "gtk-3.0/settings.ini";
    return fs::exists(home.home() / ".local/lib/input-managers/Quillpick/Quillpick.bundle", error) &&
           readIfThere(settings).find("quillpick") != std::string::npos;
}

bool Story::installHelperFromPanel() {
    if (!pressInStatusPanel("Install", ""))
        return false;
    bool installed = eventually([&] { return helperInstalled(); });
    EXPECT_TRUE(installed) << "the helper was not installed";
    return installed && activateWindow("Keyvane") && activateWindow("Status") &&
           eventually([&] { return !hasWidget("Keyvane", "Status", "Install"); });
}

bool Story::removeHelperFromPanel() {
    // Of the panel's Remove buttons, the helper's is on its first row, the highest.
    auto highestRemove = [](const std::vector<Widget>& widgets) {
        std::optional<Widget> highest;
        for (const Widget& widget : widgets)
            if (widget.window == "Status" && widget.type == "GtkButton" && widget.text == "Remove" &&
                (!highest || widget.y < highest->y))
                highest = widget;
        return highest;
    };
    if (!activateWindow("Status") || !clickFound("Keyvane", "Status", "the helper's Remove", highestRemove))
        return false;
    bool removed = eventually([&] { return !helperInstalled(); });
    EXPECT_TRUE(removed) << "the helper is still installed";
    return removed && activateWindow("Keyvane") && activateWindow("Status") &&
           waitForWidget("Keyvane", "Status", "Install").has_value();
}

bool Story::isActiveWindow(const std::string& title) const {
    Window window = configdesktop::findWindowNamed(display, title);
    if (!window)
        return false;
    Atom property = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    Window active = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &remaining, &data) == Success &&
        data && count == 1)
        active = *reinterpret_cast<Window*>(data);
    if (data)
        XFree(data);
    return active == window;
}

bool Story::activateWindow(const std::string& title) const {
    Window window = 0;
    if (!eventually([&] { return (window = configdesktop::findWindowNamed(display, title)) != 0; }))
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // asked for by a pager, which the window manager always honours
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
    return eventually([&] { return isActiveWindow(title); });
}

void Story::movePointer(int x, int y) {
    Display* connection = XOpenDisplay(nullptr);
    if (!connection)
        return;
    XTestFakeMotionEvent(connection, -1, x, y, CurrentTime);
    XSync(connection, False);
    XCloseDisplay(connection);
}

void Story::click(int x, int y) {
    Display* connection = XOpenDisplay(nullptr);
    if (!connection)
        return;
    XTestFakeMotionEvent(connection, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(connection, 1, True, CurrentTime);
    XTestFakeButtonEvent(connection, 1, False, CurrentTime);
    XSync(connection, False);
    XCloseDisplay(connection);
}

bool Story::saveScreen(const std::string& name) const {
    return configdesktop::saveWindowPicture(display, DefaultRootWindow(display),
                                            configdesktop::artefactFolder() / (name + ".png"));
}

namespace {

// Mapped override-redirect windows on screen, larger than the toolkit's invisible helpers.
size_t menusOnScreen() {
    size_t menus = 0;
    auto previous = XSetErrorHandler(ignoreXErrors);
    Display* connection = XOpenDisplay(nullptr);
    if (connection) {
        Window root = DefaultRootWindow(connection), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(connection, root, &root, &parent, &children, &count)) {
            for (unsigned index = 0; index < count; ++index) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(connection, children[index], &attributes) &&
                    attributes.override_redirect && attributes.map_state == IsViewable && attributes.width > 4 &&
                    attributes.height > 4 && attributes.x + attributes.width > 0 &&
                    attributes.y + attributes.height > 0)
                    ++menus;
            }
            if (children)
                XFree(children);
        }
        XSync(connection, False);
        XCloseDisplay(connection);
    }
    XSetErrorHandler(previous);
    return menus;
}

bool keyboardIsGrabbed() {
    Display* connection = XOpenDisplay(nullptr);
    if (!connection)
        return false;
    int result = XGrabKeyboard(connection, DefaultRootWindow(connection), False, GrabModeAsync, GrabModeAsync,
                               CurrentTime);
    if (result == GrabSuccess)
        XUngrabKeyboard(connection, CurrentTime);
    XCloseDisplay(connection);
    return result == AlreadyGrabbed;
}

} // namespace

bool Story::menuIsTracking() {
    return menusOnScreen() > 0 && keyboardIsGrabbed();
}

bool Story::noMenuOnScreen() {
    return menusOnScreen() == 0;
}

std::string Story::clipboardLog() const {
    return readIfThere(home.root() / "clipboard.log");
}

std::string Story::messageLog() const {
    return readIfThere(home.root() / "messages.log");
}

bool Story::waitForClipboard(const std::string& text, size_t count) const {
    return eventually([&] { return agentdesktop::countOf(clipboardLog(), text) >= count; });
}

bool Story::waitForMessage(const std::string& text, size_t count) const {
    return eventually([&] { return agentdesktop::countOf(messageLog(), text) >= count; });
}

std::vector<StoredShortcut> Story::storedShortcuts() const {
    std::vector<StoredShortcut> shortcuts;
    CFRetainPtr<CFPropertyListRef> list = storedValue(CFSTR("CM_SHORTCUTS"));
    if (!list || CFGetTypeID(list.get()) != CFArrayGetTypeID())
        return shortcuts;
    auto array = static_cast<CFArrayRef>(list.get());
    for (CFIndex index = 0; index < CFArrayGetCount(array); ++index) {
        auto record = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(array, index));
        if (record && CFGetTypeID(record) == CFDictionaryGetTypeID())
            shortcuts.push_back(shortcutOf(record));
    }
    return shortcuts;
}

std::optional<StoredShortcut> Story::storedMenuShortcut() const {
    CFRetainPtr<CFPropertyListRef> record = storedValue(CFSTR("SHOW_MENU_SHORTCUT"));
    if (!record || CFGetTypeID(record.get()) != CFDictionaryGetTypeID())
        return std::nullopt;
    return shortcutOf(static_cast<CFDictionaryRef>(record.get()));
}

void Story::writeShortcuts(const std::vector<std::pair<StoredShortcut, std::string>>& shortcutsWithSubmenu,
                           std::optional<StoredShortcut> menuShortcut) {
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                        "<key>VERSION</key><integer>2</integer>\n<key>CM_SHORTCUTS</key>\n<array>\n";
    for (const auto& [shortcut, submenu] : shortcutsWithSubmenu)
        plist += "<dict><key>PLUGIN</key><string>" + escapedForXml(shortcut.plugin) +
                 "</string><key>SUBMENU</key><string>" + escapedForXml(submenu) + "</string><key>NAME</key><string>" +
                 escapedForXml(shortcut.name) + "</string><key>KEYCHAR</key><string>k</string><key>MODIFIERS</key>"
                 "<integer>" + std::to_string(shortcut.modifiers) + "</integer><key>KEYCODE</key><integer>" +
                 std::to_string(shortcut.keyCode) + "</integer><key>PREFERS_TEXT_CONTEXT</key>" +
                 (shortcut.prefersText ? "<true/>" : "<false/>") + "</dict>\n";
    plist += "</array>\n";
    if (menuShortcut)
        plist += "<key>SHOW_MENU_SHORTCUT</key><dict><key>KEYCHAR</key><string>m</string><key>MODIFIERS</key>"
                 "<integer>" + std::to_string(menuShortcut->modifiers) + "</integer><key>KEYCODE</key><integer>" +
                 std::to_string(menuShortcut->keyCode) + "</integer></dict>\n";
    plist += "</dict>\n</plist>\n";
    testsupport::writeFile(preferencesFile(), plist);
}

void Story::addFileProviderForSelectionApp(const std::vector<fs::path>& files) {
    std::string script = "-- The files this application has open, as a file context.\nreturn {\n";
    for (const fs::path& file : files)
        script += "    keyvane.file(\"" + file.string() + "\"),\n";
    script += "}\n";
    testsupport::writeFile(agentBundle() / "Contents/Resources/Alias Context Providers/QuillpickSelectionApp.lua",
                           script);
}

std::string execProgramOf(const std::string& desktopEntry) {
    size_t start = desktopEntry.find("\nExec=");
    if (start == std::string::npos)
        return {};
    start += 6;
    std::string line = desktopEntry.substr(start, desktopEntry.find('\n', start) - start);
    if (!line.empty() && line.front() == '"')
        return line.substr(1, line.find('"', 1) - 1);
    return line.substr(0, line.find(' '));
}

std::string describe(const std::vector<Widget>& widgets) {
    std::string text;
    for (const Widget& widget : widgets)
        text += (widget.window.empty() ? "(" + widget.kind + ")" : widget.window) + " " + widget.type + " \"" +
                widget.text + "\" at " + std::to_string(widget.x) + "," + std::to_string(widget.y) + " " +
                std::to_string(widget.width) + "x" + std::to_string(widget.height) +
                (widget.sensitive ? "" : " (dimmed)") + "\n";
    return text;
}

} // namespace scenarios
