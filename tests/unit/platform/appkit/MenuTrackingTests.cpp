// MenuTrackingTests.cpp - menus popped up on the private display and driven with XTest keys.
#include "AppKitTestSupport.h"
#include "XvfbDisplay.h"

#include <CoreFoundation/CFString.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::XvfbDisplay;

namespace {

// One XTest key: pressed and released, or only pressed or only released (for held modifiers).
struct Key {
    KeySym keysym;
    // tap, the default, sends a press and then a release; press and release alone let a modifier
    // stay down across the keys between them.
    enum { tap, press, release } how = tap;
};

class Keyboard {
  public:
    explicit Keyboard(Display* display) : m_display(display) {}
    // Sends each key in list order through XTest, mapping the keysym to a keycode of the display's
    // keyboard map, then calls XSync so the server has processed every event before this returns.
    void send(const std::vector<Key>& keys) {
        for (const Key& key : keys) {
            KeyCode code = XKeysymToKeycode(m_display, key.keysym);
            // A tap passes both checks: press, then release.
            if (key.how != Key::release)
                XTestFakeKeyEvent(m_display, code, True, CurrentTime);
            if (key.how != Key::press)
                XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        }
        XSync(m_display, False);
    }

  private:
    Display* m_display;
};

// Records what the menu tells its delegate and what the items' actions receive, in order; when the
// menu is on screen it types the scripted keys.
struct Recorder : NSMenuDelegate {
    // Delegate calls and actions, appended in the order they happen.
    std::vector<std::string> events;
    std::vector<Key> script;
    Keyboard* keyboard = nullptr;

    void menuNeedsUpdate(NSMenu*) override { events.push_back("needsUpdate"); }
    // The script is typed from inside menuWillOpen, just before the menu tracks, so the keys reach
    // it while it is up; with no keyboard set nothing is typed and something else must end
    // tracking.
    void menuWillOpen(NSMenu*) override {
        events.push_back("willOpen");
        if (keyboard)
            keyboard->send(script);
    }
    void menuDidClose(NSMenu*) override { events.push_back("didClose"); }
    // Makes an action that logs its name; it captures this, so the Recorder must outlive the
    // menu's items.
    NSMenuItem::Action action(const std::string& name) {
        return [this, name](NSMenuItem*) { events.push_back("action " + name); };
    }
};

// First, its Shift alternate, a separator, a submenu More with Inner, and Last.
NSRef<NSMenu> pluginLikeMenu(Recorder& recorder) {
    // Resulting items by index: First 0, First with Shift 1, separator 2, More 3, Last 4.
    NSRef<NSMenu> menu = NSMenu::create(CFSTR("Classic Contextual Menu"));
    menu->setDelegate(&recorder);
    menu->addItemWithTitle(CFSTR("First"), recorder.action("First"), CFSTR(""));
    NSMenuItem* alternate =
        menu->addItemWithTitle(CFSTR("First with Shift"), recorder.action("FirstShift"), CFSTR(""));
    alternate->setAlternate(true);
    // As an alternate with the Shift mask, item 1 stands in for First only while Shift is held, as
    // the test cases below expect.
    alternate->setKeyEquivalentModifierMask(NSShiftKeyMask);
    menu->addItem(NSMenuItem::separatorItem().get());
    NSMenuItem* more = menu->addItemWithTitle(CFSTR("More"), nullptr, CFSTR(""));
    NSRef<NSMenu> submenu = NSMenu::create(CFSTR("More"));
    submenu->addItemWithTitle(CFSTR("Inner"), recorder.action("Inner"), CFSTR(""));
    menu->setSubmenu(submenu.get(), more);
    NSMenuItem* last = menu->addItemWithTitle(CFSTR("Last"), recorder.action("Last"), CFSTR(""));
    NSMenuItemTitleAttributes attributes;
    attributes.hasColor = true;
    attributes.color = NSColor::grayColor();
    attributes.pointSize = 11;
    // Last gets a gray 11-point title, so tracking also meets an item with title attributes.
    last->setAttributedTitle(CFSTR("Last"), attributes);
    return menu;
}

struct Choice {
    const char* name;
    std::vector<Key> keys;
    const char* chosen; // null: closed without a choice
};

// Lets gtest print a parameter by its name instead of its raw bytes.
void PrintTo(const Choice& choice, std::ostream* out) {
    *out << choice.name;
}

class MenuTracking : public ::testing::TestWithParam<Choice> {};

TEST_P(MenuTracking, ActionFollowsMenuDidCloseOnce) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::openbox);
    appkittest::XServerView server;
    Display* display = server.display();
    ASSERT_TRUE(display);
    // The pointer away from where the menu comes up, so that only the keys choose.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 1, 1);
    XSync(display, False);

    Keyboard keyboard(display);
    Recorder recorder;
    recorder.keyboard = &keyboard;
    recorder.script = GetParam().keys;
    NSRef<NSMenu> menu = pluginLikeMenu(recorder);

    // Blocks until tracking ends; true only when an item was chosen.
    bool chosen = menu->popUpMenuPositioningItem(nullptr, NSMakePoint(500, 700), nullptr);

    // The chosen item's action, if any, must come after didClose and exactly once.
    std::vector<std::string> expected = {"needsUpdate", "willOpen", "didClose"};
    if (GetParam().chosen)
        expected.push_back(std::string("action ") + GetParam().chosen);
    EXPECT_EQ(recorder.events, expected);
    EXPECT_EQ(chosen, GetParam().chosen != nullptr);
    EXPECT_FALSE(menu->isTracking());
    // Tracking must have given back any hold it took on the menu, leaving only the local
    // reference.
    EXPECT_EQ(menu->retainCount(), 1);
}

// Worked paths: Down lands on First; Down Down Down goes First, More, Last, skipping the hidden
// alternate and the separator; Down Down Right enters More's submenu at Inner; with Shift held,
// item 1 takes First's place, so Down then Return chooses it, while releasing Shift before Down
// hides it again; each Escape closes one menu level.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuTracking,
    ::testing::Values(Choice{"FirstItem", {{XK_Down}, {XK_Return}}, "First"},
                      Choice{"AlternateWhileShiftIsHeld",
                             {{XK_Down}, {XK_Shift_L, Key::press}, {XK_Return}, {XK_Shift_L, Key::release}},
                             "FirstShift"},
                      // The menu's keys act with the alternate's modifier held, as without it.
                      Choice{"DownWithShiftHeldReachesTheAlternate",
                             {{XK_Shift_L, Key::press}, {XK_Down}, {XK_Return}, {XK_Shift_L, Key::release}},
                             "FirstShift"},
                      Choice{"EscapeWithShiftHeldClosesWithoutChoice",
                             {{XK_Shift_L, Key::press}, {XK_Escape}, {XK_Shift_L, Key::release}},
                             nullptr},
                      Choice{"AlternateHiddenAgainAfterShift",
                             {{XK_Shift_L, Key::press}, {XK_Shift_L, Key::release}, {XK_Down}, {XK_Return}},
                             "First"},
                      Choice{"SeparatorIsSkipped", {{XK_Down}, {XK_Down}, {XK_Down}, {XK_Return}}, "Last"},
                      Choice{"ItemInSubmenu", {{XK_Down}, {XK_Down}, {XK_Right}, {XK_Return}}, "Inner"},
                      Choice{"EscapeClosesWithoutChoice", {{XK_Escape}}, nullptr},
                      Choice{"EscapeFromSubmenuThenMenu",
                             {{XK_Down}, {XK_Down}, {XK_Right}, {XK_Escape}, {XK_Escape}},
                             nullptr}),
    [](const ::testing::TestParamInfo<Choice>& info) { return std::string(info.param.name); });

// State the timer callbacks share through the context's info pointer.
struct TimerLog {
    NSMenu* menu = nullptr;
    bool defaultFired = false;
    bool commonFired = false;
    bool defaultFiredBeforeCommon = false;
    std::string commonMode;
};

TEST(MenuTrackingModes, DefaultModeTimerWaitsWhileCommonModesTimerFires) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::openbox);
    Recorder recorder;
    NSRef<NSMenu> menu = pluginLikeMenu(recorder);
    TimerLog log;
    log.menu = menu.get();

    // No retain or release callbacks, so the timers hold only a raw pointer to log, which lives
    // until the test ends.
    CFRunLoopTimerContext context{0, &log, nullptr, nullptr, nullptr};
    CFAbsoluteTime now = CFAbsoluteTimeGetCurrent();
    // Both timers are one-shot (interval 0) and due now; the first is added only in the default
    // mode, the second in the common modes.
    CFRunLoopTimerRef defaultTimer = CFRunLoopTimerCreate(
        nullptr, now, 0, 0, 0,
        [](CFRunLoopTimerRef, void* info) { static_cast<TimerLog*>(info)->defaultFired = true; }, &context);
    CFRunLoopTimerRef commonTimer = CFRunLoopTimerCreate(
        nullptr, now, 0, 0, 0,
        [](CFRunLoopTimerRef, void* info) {
            auto* log = static_cast<TimerLog*>(info);
            log->commonFired = true;
            log->defaultFiredBeforeCommon = log->defaultFired;
            CFStringRef mode = CFRunLoopCopyCurrentMode(CFRunLoopGetCurrent());
            char name[64] = "";
            CFStringGetCString(mode, name, sizeof name, kCFStringEncodingUTF8);
            CFRelease(mode);
            log->commonMode = name;
            // Ends tracking from inside the run loop, since nothing is typed in this test.
            log->menu->cancelTracking();
        },
        &context);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), defaultTimer, kCFRunLoopDefaultMode);
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), commonTimer, kCFRunLoopCommonModes);

    // While the menu tracks, the run loop runs in the event-tracking mode, so only the
    // common-modes timer can fire there.
    bool chosen = menu->popUpAtPointer();

    EXPECT_FALSE(chosen);
    EXPECT_TRUE(log.commonFired);
    EXPECT_EQ(log.commonMode, "NSEventTrackingRunLoopMode");
    EXPECT_FALSE(log.defaultFiredBeforeCommon);
    EXPECT_FALSE(log.defaultFired); // still waiting for the default mode
    EXPECT_EQ(recorder.events.back(), "didClose");
    // Running the loop again after the pop-up returned lets the default-mode timer fire at last.
    EXPECT_TRUE(appkittest::runUntil([&] { return log.defaultFired; }));
    CFRelease(defaultTimer);
    CFRelease(commonTimer);
}

TEST(MenuTrackingModes, AnEmptyTrackingModeStillTracksUntilClosed) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    appkittest::XServerView server;
    Keyboard keyboard(server.display());
    Recorder recorder;
    recorder.keyboard = &keyboard;
    recorder.script = {{XK_Escape}};
    NSRef<NSMenu> menu = NSMenu::create(CFSTR("one"));
    menu->setDelegate(&recorder);
    menu->addItemWithTitle(CFSTR("Only"), recorder.action("Only"), CFSTR(""));
    // Escape typed from menuWillOpen ends tracking with no choice, so the result is false and no
    // action is logged.
    EXPECT_FALSE(menu->popUpAtPointer());
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"needsUpdate", "willOpen", "didClose"}));
}

TEST(PopUpButton, PerformClickFromAnInvisibleWindowReturnsAfterTheMenuClosed) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::openbox);
    appkittest::XServerView server;
    Keyboard keyboard(server.display());
    Recorder recorder;
    recorder.keyboard = &keyboard;
    recorder.script = {{XK_Down}, {XK_Return}};
    NSRef<NSMenu> menu = pluginLikeMenu(recorder);

    // A 4-by-4 borderless window at pop-up level, fully transparent, only there to host the
    // button.
    NSRef<NSWindow> fakeWindow =
        NSWindow::create(NSMakeRect(400, 400, 4, 4), NSBorderlessWindowMask, NSBackingStoreBuffered, true);
    fakeWindow->setLevel(CGWindowLevelForKey(kCGPopUpMenuWindowLevelKey));
    fakeWindow->setAlphaValue(0.0);
    NSRef<NSPopUpButton> button = NSPopUpButton::create(NSMakeRect(0, 0, 4, 4), false);
    fakeWindow->contentView()->addSubview(button.get());
    // The local reference plus the content view that now holds it as a subview.
    EXPECT_EQ(button->retainCount(), 2);
    button->setMenu(menu.get());
    // -1 selects nothing, so only the choice made below can set the index.
    button->selectItemAtIndex(-1);
    EXPECT_EQ(button->indexOfSelectedItem(), -1);
    EXPECT_EQ(button->window(), fakeWindow.get());

    // Returns only after the menu closed; Down then Return chooses First at index 0, whose action
    // is logged after didClose.
    button->performClick();

    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"needsUpdate", "willOpen", "didClose", "action First"}));
    EXPECT_EQ(button->indexOfSelectedItem(), 0);
    // The host window was never shown and stays hidden.
    EXPECT_FALSE(fakeWindow->isVisible());
}

} // namespace
