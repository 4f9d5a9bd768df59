// AssignmentOnDesktopTests.cpp - the main window and capture sheet from the application's bundle, driven with
// XTest beside the real agent: a command of each simulated context gets a hot key that the agent answers at
// once, and then shows red. Before Xlib: its None macro would clash with the test framework.
#include <AgentDesktopSupport.h>

#include "ConfigDesktopSupport.h"

#include <KeyvaneApplicationDelegate.h>

#include <XvfbDisplay.h>

#include <AppKit/NSBundle.h>
#include <AppKit/NSButton.h>
#include <AppKit/NSPopUpButton.h>
#include <AppKit/NSTableView.h>
#include <AppKit/NSTextField.h>
#include <CoreFoundation/CFRunLoop.h>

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
        assignButton->performClick();
        EXPECT_FALSE(sheet->isVisible());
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
