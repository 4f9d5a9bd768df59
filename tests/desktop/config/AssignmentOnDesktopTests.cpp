// AssignmentOnDesktopTests.cpp - the main window and capture sheet from the application's bundle, driven with
// XTest beside the real agent: a command of each simulated context gets a hot key that the agent answers at
// once, and then shows red. Before Xlib: its None macro would clash with the test framework.
#include <AgentDesktopSupport.h>

#include "ConfigDesktopSupport.h"

#include <KeyvaneApplicationDelegate.h>

#include <HandPress.h>
#include <XvfbDisplay.h>

#include <ShortcutList.h>

#include <AppKit/NSBundle.h>
#include <AppKit/NSButton.h>
#include <AppKit/NSPopUpButton.h>
#include <AppKit/NSTableView.h>
#include <AppKit/NSTextField.h>
#include <Carbon/Events.h>
#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CFRunLoop.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <cstdlib>

using namespace agentdesktop;
using namespace configdesktop;

namespace {

std::string domainPath(const testsupport::TempHome& home, CFStringRef domain) {
    char name[256];
    CFStringGetCString(domain, name, sizeof name, kCFStringEncodingUTF8);
    return (home.configHome() / "preferences" / (std::string(name) + ".plist")).string();
}

CFRetainPtr<CFStringRef> cfPath(const std::filesystem::path& path) {
    return adoptCF(CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8));
}

std::string utf8String(CFStringRef string) {
    char buffer[256] = "";
    if (string)
        CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
    return buffer;
}

void typeKeys(const std::vector<KeySym>& keys) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    for (KeySym key : keys) {
        KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
    }
    XCloseDisplay(display);
}

// Runs `whileOpen` once the button's menu is on screen and tracking, from a timer that fires in the
// menu's own loop; popping up returns when the menu has closed.
void popUpAndThen(NSPopUpButton* button, std::function<void()> whileOpen) {
    struct Pending {
        NSMenu* menu;
        std::function<void()> work;
        bool done = false;
    } pending{button->menu(), std::move(whileOpen)};
    CFRunLoopTimerContext context = {0, &pending, nullptr, nullptr, nullptr};
    CFRetainPtr<CFRunLoopTimerRef> timer = adoptCF(CFRunLoopTimerCreate(
        nullptr, CFAbsoluteTimeGetCurrent() + 0.05, 0.05, 0, 0,
        [](CFRunLoopTimerRef, void* info) {
            auto* state = static_cast<Pending*>(info);
            if (state->done || !state->menu->isTracking())
                return;
            state->done = true;
            state->work();
        },
        &context));
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer.get(), kCFRunLoopCommonModes);
    button->performClick();
    CFRunLoopTimerInvalidate(timer.get());
}

using testsupport::pressLikeAHand;

// Whether some client holds the whole keyboard: the test's own connection cannot take it then.
bool keyboardHeldElsewhere(Display* display) {
    int status =
        XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (status == GrabSuccess)
        XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    return status == AlreadyGrabbed;
}

// The window the window manager calls active (_NET_ACTIVE_WINDOW), or None.
Window activeWindow(Display* display) {
    Atom property = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    Window active = None;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &remaining, &data) == Success &&
        data && count == 1)
        active = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
    if (data)
        XFree(data);
    return active;
}

// Asks the window manager to close the window, as its close button and Alt+F4 do: openbox then sends
// the window WM_DELETE_WINDOW.
void closeThroughTheWindowManager(Display* display, Window window) {
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = CurrentTime;
    request.xclient.data.l[1] = 2; // from a pager or other direct user action
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    XSync(display, False);
}

class AssignmentOnDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::openbox);
        SetKeyvaneIdentifiers();
        installRecorder(home.dataHome());
        shareSystemMimeDatabase(home.dataHome());
        setenv("KEYVANE_TEST_PLUGIN_LOG", pluginLog.c_str(), 1);
        testsupport::writeFile(
            domainPath(home, kKeyvaneIdentifier),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>VERSION</key><integer>2</integer><key>CM_SHORTCUTS</key><array/></dict></plist>\n");
        agent =
            std::make_unique<ChildProcess>(agentProgram(), std::vector<std::string>{}, home.root() / "logs");
        ASSERT_TRUE(eventually([&] { return agentPortIsServed() || !agent->isRunning(); }))
            << agent->errors();

        NSApplication::sharedApplication();
        bundle = NSBundle::bundleWithPath(CFSTR(KEYVANE_CONFIG_BUNDLE));
        ASSERT_TRUE(bundle);
        ASSERT_TRUE(application.loadInterface(bundle.get()));
        controller = application.controller();
        // Real items for the file and folder contexts, as the user would type them.
        testsupport::writeFile(home.root() / "Sample" / "note.txt", "note");
        controller->mFileContextField->setStringValue(cfPath(home.root() / "Sample" / "note.txt").get());
        controller->contextChanged(kFileContextKind);
        controller->mFolderContextField->setStringValue(cfPath(home.root() / "Sample").get());
        controller->contextChanged(kFolderContextKind);
        controller->mMainShortcutWindow->makeKeyAndOrderFront();
        ASSERT_TRUE(serveUntil([&] { return controller->mMainShortcutWindow->isKeyWindow(); }));
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        // The application keeps loaded plug-ins for good; the test gives their instances back.
        if (controller)
            for (const LoadedPlugin* loaded = controller->loadedPlugins(); loaded; loaded = loaded->next)
                (*loaded->interface)->Release(loaded->interface);
        if (display)
            XCloseDisplay(display);
        if (agent) {
            // The agent's own ending is its tests' business; here it only has to go.
            agent->terminate();
        }
        unsetenv("KEYVANE_TEST_PLUGIN_LOG");
    }

    // Chooses the command reached by the keys in the button's menu, captures Control and the key in
    // the sheet and presses Assign.
    void assign(NSPopUpButton* button, const std::vector<KeySym>& menuKeys, Key key) {
        popUpAndThen(button, [&] { typeKeys(menuKeys); });
        HotKeyWindow* sheet = application.hotKeyWindow();
        ASSERT_TRUE(serveUntil([&] { return sheet->isVisible() && sheet->isKeyWindow(); }))
            << "the sheet opens for the chosen command";
        pressWithControl(key);
        ASSERT_TRUE(serveUntil([&] { return sheet->getKeyCode() == key.virtualCode; }));
        auto* assignButton = dynamic_cast<NSButton*>(
            application.hotKeyWindowNib()->objectWithIdentifier("hotKeyAssignButton"));
        ASSERT_NE(assignButton, nullptr);
        serveQueuedWork();
        assignButton->performClick();
        EXPECT_FALSE(sheet->isVisible());
    }

    // Chooses the command reached by the keys in the button's menu and waits until its sheet has the
    // keyboard, the whole of it, as a capture sheet holds it.
    HotKeyWindow* openSheetFor(NSPopUpButton* button, const std::vector<KeySym>& menuKeys) {
        popUpAndThen(button, [&] { typeKeys(menuKeys); });
        HotKeyWindow* sheet = application.hotKeyWindow();
        bool open = serveUntil(
            [&] { return sheet->isVisible() && sheet->isKeyWindow() && keyboardHeldElsewhere(display); });
        EXPECT_TRUE(open) << "the sheet opens for the chosen command and holds the keyboard: visible "
                          << sheet->isVisible() << ", key " << sheet->isKeyWindow() << ", keyboard held "
                          << keyboardHeldElsewhere(display);
        return open ? sheet : nullptr;
    }

    void click(const char* identifier) {
        auto* button =
            dynamic_cast<NSButton*>(application.hotKeyWindowNib()->objectWithIdentifier(identifier));
        ASSERT_NE(button, nullptr) << identifier;
        serveQueuedWork();
        button->performClick();
    }

    std::string localized(CFStringRef key) {
        return utf8String(NSBundle::mainBundle()->localizedStringForKey(key, CFSTR(""), nullptr).get());
    }

    testsupport::TempHome home;
    std::filesystem::path pluginLog = home.root() / "plugin.log";
    std::unique_ptr<ChildProcess> agent;
    NSRef<NSBundle> bundle;
    KeyvaneApplicationDelegate application;
    KeyvaneController* controller = nullptr;
    Display* display = nullptr;
};

} // namespace

TEST_F(AssignmentOnDesktop, ACommandOfEachContextGetsAHotKeyThatTheAgentAnswersAtOnce) {
    const struct {
        const char* context;
        NSPopUpButton* button;
        std::vector<KeySym> menuKeys;
        Key key;
        const char* command;
        const char* submenu;
        int commandID;
    } cases[] = {
        {"text", controller->mTextItemsPopup, {XK_Down, XK_Return}, kKeyF5, "Alpha", "/", 1},
        {"file",
         controller->mFileItemsPopup,
         {XK_Down, XK_Down, XK_Down, XK_Return},
         kKeyF6,
         "Gamma",
         "/",
         3},
        {"folder",
         controller->mFolderItemsPopup,
         {XK_Down, XK_Down, XK_Right, XK_Return},
         kKeyF7,
         "Beta",
         "/Nested",
         2},
    };
    std::string shared;
    for (const auto& c : cases) {
        ASSERT_NE(c.button, nullptr) << c.context;
        assign(c.button, c.menuKeys, c.key);
        if (HasFatalFailure())
            return;
        shared = readLog(domainPath(home, kKeyvaneIdentifier));
        EXPECT_NE(shared.find("<string>" + std::string(c.command) + "</string>"), std::string::npos)
            << c.context << shared;
        EXPECT_NE(shared.find("<string>" + std::string(c.submenu) + "</string>"), std::string::npos)
            << c.context;

        // Answered once the agent has handled the reload request sent before it.
        ASSERT_TRUE(roundTrip());
        pressWithControl(c.key);
        EXPECT_TRUE(waitForLog(pluginLog, "HandleSelection " + std::to_string(c.commandID)))
            << c.context << "\n"
            << readLog(pluginLog) << agent->output() << agent->errors();
    }
    EXPECT_NE(shared.find("<true/>"), std::string::npos) << "the text command prefers text";
    EXPECT_NE(readLog(pluginLog).find("ExamineContext list 1\n"), std::string::npos)
        << "menus built for one file or folder";
}

TEST_F(AssignmentOnDesktop, ACommandWithAHotKeyShowsRedInItsMenu) {
    popUpAndThen(controller->mTextItemsPopup, [&] {
        EXPECT_EQ(countRedPixels(display, DefaultRootWindow(display)), 0u);
        typeKeys({XK_Escape});
    });
    assign(controller->mTextItemsPopup, {XK_Down, XK_Return}, kKeyF8);
    if (HasFatalFailure())
        return;

    size_t redPixels = 0;
    popUpAndThen(controller->mTextItemsPopup, [&] {
        // The menu is drawn once it is mapped; give the toolkit its turns before looking.
        serveUntil([&] { return (redPixels = countRedPixels(display, DefaultRootWindow(display))) > 20; });
        saveWindowPicture(display, DefaultRootWindow(display), artefactFolder() / "keyvane-item-menu.png");
        typeKeys({XK_Escape});
    });
    EXPECT_GT(redPixels, 20u) << "Alpha is drawn in red";
    NSMenuItem* alpha = controller->mTextItemsPopup->menu()->itemAtIndex(0);
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(alpha->hasTitleAttributes());
    EXPECT_EQ(alpha->titleAttributes().color, NSColor::redColor());
    EXPECT_EQ(alpha->titleAttributes().pointSize, 14.0);
}

TEST_F(AssignmentOnDesktop, AShortcutOpenedFromTheTableShowsItsCombinationAndCanBeRemoved) {
    assign(controller->mTextItemsPopup, {XK_Down, XK_Return}, kKeyF9);
    if (HasFatalFailure())
        return;
    NSTableView* table = controller->mShortcutTableView;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->numberOfRows(), 1) << "the table is reloaded after the save";

    HotKeyWindow* sheet = application.hotKeyWindow();
    // A double click selects the row first, as the user's does.
    table->selectRowIndexes(NSIndexSet::indexSetWithIndex(0), false);
    table->performDoubleClickOnRow(0);
    ASSERT_TRUE(serveUntil([&] { return sheet->isVisible(); }));
    EXPECT_EQ(sheet->getKeyCode(), kKeyF9.virtualCode);
    EXPECT_EQ(utf8String(sheet->getKeyChar()), "F9");
    auto* removeButton =
        dynamic_cast<NSButton*>(application.hotKeyWindowNib()->objectWithIdentifier("hotKeyRemoveButton"));
    ASSERT_NE(removeButton, nullptr);
    removeButton->performClick();

    EXPECT_EQ(table->numberOfRows(), 0);
    std::string shared = readLog(domainPath(home, kKeyvaneIdentifier));
    EXPECT_EQ(shared.find("Alpha"), std::string::npos) << shared;
    EXPECT_TRUE(roundTrip()) << "the agent is still serving after the reload";
}

TEST_F(AssignmentOnDesktop, ControlOptionAIsStoredMarkedAndAnsweredByTheAgent) {
    // The A key has the virtual key code 0, which once meant "no key".
    HotKeyWindow* sheet = openSheetFor(controller->mTextItemsPopup, {XK_Down, XK_Return});
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(pressLikeAHand({"Control_L", "Alt_L"}, "a"), "");
    ASSERT_TRUE(serveUntil([&] { return sheet->getCarbonModifiers() == (controlKey | optionKey); }));
    EXPECT_EQ(sheet->getKeyCode(), kVK_ANSI_A);
    EXPECT_EQ(utf8String(sheet->getKeyChar()), "a");
    EXPECT_EQ(utf8String(sheet->mShortcutDisplay->stringValue()), "Control+Option+A");
    click("hotKeyAssignButton");
    EXPECT_FALSE(sheet->isVisible());

    CFPreferencesAppSynchronize(kKeyvaneIdentifier);
    auto stored = adoptCF(CFPreferencesCopyAppValue(CFSTR("CM_SHORTCUTS"), kKeyvaneIdentifier));
    ASSERT_TRUE(stored && CFGetTypeID(stored.get()) == CFArrayGetTypeID());
    auto list = static_cast<CFArrayRef>(stored.get());
    ASSERT_EQ(CFArrayGetCount(list), 1);
    CFStringRef keyName = nullptr;
    SInt32 modifiers = 0;
    SInt32 keyCode = -1;
    FetchShortcutKeyAndModifiers(list, 0, &keyName, &modifiers, &keyCode);
    auto keyNameHolder = adoptCF(keyName);
    EXPECT_EQ(utf8String(keyName), "a");
    EXPECT_EQ(keyCode, kVK_ANSI_A);
    EXPECT_EQ(modifiers, controlKey | optionKey);
    NSMenu* menu = controller->mTextItemsPopup->menu();
    controller->menuNeedsUpdate(menu);
    ASSERT_NE(menu->itemAtIndex(0), nullptr);
    EXPECT_TRUE(menu->itemAtIndex(0)->hasTitleAttributes()) << "Alpha has a hot key and shows red";

    // Answered once the agent has handled the reload request sent before it, press after press.
    ASSERT_TRUE(roundTrip());
    for (int press = 1; press <= 2; ++press) {
        ASSERT_EQ(pressLikeAHand({"Control_L", "Alt_L"}, "a"), "");
        EXPECT_TRUE(waitForLog(pluginLog, "HandleSelection 1", press))
            << "press " << press << "\n"
            << readLog(pluginLog) << agent->output() << agent->errors();
    }
}

TEST_F(AssignmentOnDesktop, TheSheetTakesCombinationsHeldElsewhereAndSaysWhoHoldsThem) {
    // Alpha gets Control-F8; another program holds Control-Option-J as a global key. (Control-Option
    // with a function key switches virtual terminals in the server's own keymap and reaches no client.)
    assign(controller->mTextItemsPopup, {XK_Down, XK_Return}, kKeyF8);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(roundTrip());
    Window root = DefaultRootWindow(display);
    KeyCode held = XKeysymToKeycode(display, XK_j);
    XGrabKey(display, held, ControlMask | Mod1Mask, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);

    // Gamma's sheet, from the file context's menu.
    HotKeyWindow* sheet = openSheetFor(controller->mFileItemsPopup, {XK_Down, XK_Down, XK_Down, XK_Return});
    ASSERT_NE(sheet, nullptr);
    std::string heldByAlpha;
    ASSERT_EQ(pressLikeAHand({"Control_L"}, "F8"), "");
    EXPECT_TRUE(serveUntil([&] {
        heldByAlpha = utf8String(sheet->mConflictDisplay->stringValue());
        return sheet->getKeyCode() == kKeyF8.virtualCode;
    }));
    // The sheet reads its strings from the main bundle: with the application's strings the message
    // names the command, else the bare key shows.
    if (heldByAlpha != "Keyvane_Conflict") {
        EXPECT_NE(heldByAlpha.find("Alpha"), std::string::npos)
            << "the message names the command: " << heldByAlpha;
    }

    ASSERT_EQ(pressLikeAHand({"Control_L", "Alt_L"}, "j"), "");
    EXPECT_TRUE(serveUntil([&] { return sheet->getKeyCode() == kVK_ANSI_J; }))
        << "the press reached the sheet";
    EXPECT_EQ(sheet->getCarbonModifiers(), controlKey | optionKey);
    EXPECT_EQ(utf8String(sheet->mConflictDisplay->stringValue()), localized(CFSTR("Reserved_Conflict")));

    // Cancelled: the keyboard is given back and the other program's key works again.
    click("hotKeyCancelButton");
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(keyboardHeldElsewhere(display));
    ASSERT_EQ(pressLikeAHand({"Control_L", "Alt_L"}, "j"), "");
    XEvent event{};
    EXPECT_TRUE(serveUntil([&] { return XCheckTypedEvent(display, KeyPress, &event); }))
        << "the other program's grab gets the press";
    XUngrabKey(display, held, ControlMask | Mod1Mask, root);
    XSync(display, False);
}

TEST_F(AssignmentOnDesktop, ClosingTheSheetThroughTheWindowManagerCancelsIt) {
    auto* setHotKey = dynamic_cast<NSButton*>(
        application.mainWindowNib()->objectWithIdentifier("contextualMenuHotKeyButton"));
    ASSERT_NE(setHotKey, nullptr);
    HotKeyWindow* sheet = application.hotKeyWindow();
    setHotKey->performClick();
    ASSERT_TRUE(serveUntil([&] { return sheet->isVisible() && sheet->isKeyWindow(); }))
        << "Set Hot Key... opens the sheet";
    ASSERT_EQ(pressLikeAHand({"Control_L"}, "F5"), "");
    ASSERT_TRUE(serveUntil([&] { return sheet->getKeyCode() == kKeyF5.virtualCode; }));
    Window active = activeWindow(display);
    ASSERT_NE(active, static_cast<Window>(None));
    closeThroughTheWindowManager(display, active);
    ASSERT_TRUE(serveUntil([&] { return !sheet->isVisible(); }));
    EXPECT_EQ(controller->activeHotKeyDialog(), kNoHotKeyDialog);
    EXPECT_FALSE(keyboardHeldElsewhere(display)) << "the keyboard is given back";
    EXPECT_EQ(readLog(domainPath(home, kKeyvaneIdentifier)).find("SHOW_MENU_SHORTCUT"), std::string::npos)
        << "nothing was stored";

    // The sheet ended: Set Hot Key... and the item menus open it again.
    setHotKey->performClick();
    ASSERT_TRUE(serveUntil([&] { return sheet->isVisible(); })) << "Set Hot Key... opens the sheet again";
    EXPECT_EQ(controller->activeHotKeyDialog(), kContextualMenuHotKeyDialog);
    click("hotKeyCancelButton");
    EXPECT_FALSE(sheet->isVisible());
    popUpAndThen(controller->mTextItemsPopup, [&] { typeKeys({XK_Down, XK_Return}); });
    EXPECT_TRUE(serveUntil([&] { return sheet->isVisible(); })) << "an item menu opens it again";
    EXPECT_EQ(controller->activeHotKeyDialog(), kMenuItemHotKeyDialog);
    click("hotKeyCancelButton");
}
