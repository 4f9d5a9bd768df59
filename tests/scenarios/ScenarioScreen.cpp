// ScenarioScreen.cpp - the programs' widgets as their maps tell, clicked and typed at with XTest once they
// are on screen, the windows the window manager has in front, menus, and pictures of the screen.
#include "ScenarioSupport.h"

#include "ConfigDesktopSupport.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace scenarios {

namespace {

// Returning 0 lets Xlib carry on after an error, such as a query about a window that has just been
// destroyed, instead of the default handler ending the process.
int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

// Reads maps/<program>.map afresh on every call. Each line must split into exactly 11
// tab-separated fields, and any other line is skipped, so a missing file gives an empty vector.
// The first four fields fill the widget's leading members in order, numbers go through atoi, so a
// non-number gives 0, and only "1" counts as sensitive.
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

// An empty window name looks among popups, meaning menus; otherwise it looks at widgets of kind
// "window" whose window matches. Widgets of zero width or height are passed over, and the first
// match in map order wins.
std::optional<Widget> findIn(const std::vector<Widget>& widgets, const std::string& window,
                             const std::string& text) {
    for (const Widget& widget : widgets) {
        bool inWindow =
            window.empty() ? widget.kind == "popup" : widget.kind == "window" && widget.window == window;
        if (inWindow && widget.text == text && widget.width > 0 && widget.height > 0)
            return widget;
    }
    return std::nullopt;
}

} // namespace

bool Story::hasWidget(const std::string& program, const std::string& window, const std::string& text) const {
    return findIn(widgetsOf(program), window, text).has_value();
}

// Unlike findIn, this counts zero-sized widgets too and never looks at popups.
size_t Story::countWidgets(const std::string& program, const std::string& window,
                           const std::string& text) const {
    std::vector<Widget> widgets = widgetsOf(program);
    return size_t(std::count_if(widgets.begin(), widgets.end(), [&](const Widget& widget) {
        return widget.kind == "window" && widget.window == window && widget.text == text;
    }));
}

// Rows of any kind in the named window, in the order the map lists them.
std::vector<std::string> Story::listRows(const std::string& program, const std::string& window) const {
    std::vector<std::string> rows;
    for (const Widget& widget : widgetsOf(program))
        if (widget.window == window && widget.type == "GtkTreeViewRow")
            rows.push_back(widget.text);
    return rows;
}

// Polls until the widget appears; on timeout it records a failed expectation with a dump of the
// map and returns nullopt.
std::optional<Widget> Story::waitForWidget(const std::string& program, const std::string& window,
                                           const std::string& text) {
    std::optional<Widget> found;
    eventually([&] { return (found = findIn(widgetsOf(program), window, text)).has_value(); });
    EXPECT_TRUE(found) << "no \"" << text << "\" in " << (window.empty() ? "a menu" : window) << " of "
                       << program << "; on screen:\n"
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
    // Translating root to root hands back in child the top-level window holding the point, or 0
    // where only the root is there.
    XTranslateCoordinates(display, root, root, x, y, &insideX, &insideY, &child);
    return child;
}

// The top-level window that holds a program's window: the frame the window manager put around it.
Window topWindowOf(Display* display, Window window) {
    // Climbs parents until the next one is the root. A window of 0 or a failed query gives 0.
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
    // The map is reread on each try, since the program rewrites it. The target is the widget's
    // centre: x 100 and width 51 give 125.
    bool onTop = eventually([&] {
        widget = find(widgetsOf(program));
        if (!widget)
            return false;
        int x = widget->x + widget->width / 2;
        int y = widget->y + widget->height / 2;
        // Set for the whole check because the client window found by name may vanish between
        // queries; the previous handler is put back before returning.
        auto previous = XSetErrorHandler(ignoreXErrors);
        Window top = topWindowAt(display, x, y);
        bool placed = true;
        Window expected = top;
        // For a named window, the client's origin on the root must also equal the windowX and
        // windowY the map recorded, so a window the window manager is still moving is not clicked.
        // For a menu, expected stays equal to top, so any window under the point passes.
        if (!window.empty()) {
            Window client = configdesktop::findWindowNamed(display, window);
            expected = topWindowOf(display, client);
            int originX = 0;
            int originY = 0;
            Window child = 0;
            placed = client &&
                     XTranslateCoordinates(display, client, DefaultRootWindow(display), 0, 0, &originX,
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
    // Uses the widget found by the last successful try, not a fresh read of the map.
    click(widget->x + widget->width / 2, widget->y + widget->height / 2);
    return true;
}

// Waits for the item among popups, then for a menu to be mapped and holding the keyboard grab,
// before moving the pointer.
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

// An empty itemPath clicks the window's Set Hot Key… button directly; otherwise it opens the row's
// menu and follows the path item by item. Any step that fails returns false at once.
bool Story::assignHotKey(const std::string& row, const std::vector<std::string>& itemPath,
                         agentdesktop::Key key, const std::string& keyName) {
    if (itemPath.empty()) {
        if (!clickWidget("Keyvane", "Keyvane", "Set Hot Key…"))
            return false;
    } else {
        // The menu button shows its first command, not a name: it is the last button of the row.
        auto lastButtonOfRow = [&](const std::vector<Widget>& widgets) {
            // A button belongs to the row when its vertical centre lies within half the label's
            // height of the label's centre: label y 200 and height 20 give centre 210, and a
            // button with y 195 and height 30 is also centred at 210, a difference of 0, which is
            // under 10. Of those buttons, the one furthest right is kept.
            std::optional<Widget> label = findIn(widgets, "Keyvane", row);
            std::optional<Widget> button;
            for (const Widget& widget : widgets)
                if (label && widget.window == "Keyvane" && widget.type == "GtkButton" &&
                    std::abs((widget.y + widget.height / 2) - (label->y + label->height / 2)) <
                        label->height / 2 &&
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
    // The sheet echoes the key it took; success needs keyName to appear as a substring of some
    // widget text in the Hot Key window.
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
    // The sheet counts as closed once its Assign button drops out of the map.
    bool closed = eventually([&] { return !hasWidget("Keyvane", "Hot Key", "Assign"); });
    EXPECT_TRUE(closed) << "the sheet stayed open";
    return closed;
}

bool Story::pressInStatusPanel(const std::string& button, const std::string& after) {
    // Opens the panel only when the button is not already in the map.
    if (!hasWidget("Keyvane", "Status", button) && !clickWidget("Keyvane", "Keyvane", "Status…"))
        return false;
    // The panel may lie behind another window by now; a person brings it forward first.
    if (!activateWindow("Status"))
        return false;
    if (!clickWidget("Keyvane", "Status", button))
        return false;
    // An empty after means no widget is waited for once the click succeeds.
    return after.empty() || waitForWidget("Keyvane", "Status", after).has_value();
}

// Both must hold: the bundle exists in the user's input-managers folder, and the GTK settings file
// mentions "quillpick".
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
    // Brings Keyvane and then Status to the front before waiting for the Install button to leave
    // the map.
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

// Reads one 32-bit item of _NET_ACTIVE_WINDOW from the root window. If the property is missing,
// active stays 0, and since the window found is nonzero, the result is false.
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
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &remaining, &data) == Success &&
        data && count == 1)
        active = *reinterpret_cast<Window*>(data);
    if (data)
        XFree(data);
    return active == window;
}

// First waits for a window with that title to exist, then asks the window manager through a client
// message and waits until the property reports it active.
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

// Opens a connection of its own and closes it again; the XSync before closing makes the server
// have processed the fake motion. Screen -1 means the current screen.
void Story::movePointer(int x, int y) {
    Display* connection = XOpenDisplay(nullptr);
    if (!connection)
        return;
    XTestFakeMotionEvent(connection, -1, x, y, CurrentTime);
    XSync(connection, False);
    XCloseDisplay(connection);
}

// Moves to the point, then presses and releases button 1 with no pause between.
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

namespace {

// The screen's pixels, to tell when the toolkit has finished drawing a window that was just mapped.
std::vector<char> screenPixels(Display* display) {
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, root, &attributes))
        return {};
    XImage* image = XGetImage(display, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<char> pixels(image->data,
                             image->data + size_t(image->bytes_per_line) * size_t(image->height));
    XDestroyImage(image);
    return pixels;
}

} // namespace

bool Story::saveScreen(const std::string& name) const {
    // A picture is kept for people to look at: wait (up to a few seconds) until two looks a tenth of a
    // second apart agree, so that a window mapped a moment ago has been drawn.
    std::vector<char> previous = screenPixels(display);
    // At most 50 looks, about five seconds; the picture is saved whether or not the screen ever
    // settled.
    for (int look = 0; look < 50; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<char> current = screenPixels(display);
        if (current == previous)
            break;
        previous = std::move(current);
    }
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
                    attributes.override_redirect && attributes.map_state == IsViewable &&
                    attributes.width > 4 && attributes.height > 4 && attributes.x + attributes.width > 0 &&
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

// Tries to grab the keyboard itself. A success is released at once and reports no grab; only
// AlreadyGrabbed, meaning another client holds it, gives true.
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

// A menu counts as tracking only when one is mapped and the keyboard is also grabbed, as an open
// menu does.
bool Story::menuIsTracking() {
    return menusOnScreen() > 0 && keyboardIsGrabbed();
}

bool Story::noMenuOnScreen() {
    return menusOnScreen() == 0;
}

// One line per widget, for failure messages, for example: Keyvane GtkButton "Assign" at 10,20
// 80x30 (dimmed). A widget with no window is shown by its kind in brackets, such as (popup).
std::string describe(const std::vector<Widget>& widgets) {
    std::string text;
    for (const Widget& widget : widgets)
        text += (widget.window.empty() ? "(" + widget.kind + ")" : widget.window) + " " + widget.type +
                " \"" + widget.text + "\" at " + std::to_string(widget.x) + "," + std::to_string(widget.y) +
                " " + std::to_string(widget.width) + "x" + std::to_string(widget.height) +
                (widget.sensitive ? "" : " (dimmed)") + "\n";
    return text;
}

} // namespace scenarios
