// PopUpTests.cpp - the pop-up's life in one process: choosing, closing without a choice, nothing offered,
// both ways of showing it, an exception.
#include "PopUpTestSupport.h"

#include "NSException.h"

#include <XvfbDisplay.h>

#include <AppKit/NSWindow.h>
#include <CoreFoundation/CFRunLoop.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>

using namespace popuptest;

namespace {

// The keys typed once the menu is on screen, and what the test saw of the menu then.
class ScriptedDelegate : public PopUpDelegate {
  public:
    // Runs while the menu is on screen: it records what the test checks, then makes a second
    // request, then types the scripted keys to choose or dismiss.
    void menuWillOpen(NSMenu* menu) override {
        ++opened;
        allowedSystemItems = menu->allowsContextMenuPlugIns();
        sawFakeWindow = static_cast<bool>(mFakeWindow);
        if (mFakeWindow) {
            fakeWindowLevel = mFakeWindow->level();
            fakeWindowAlpha = mFakeWindow->alphaValue();
        }
        // A second request while the menu is up, as a second press of the hot key would be.
        showContextualMenu(nullptr, nullptr, nullptr);
        type(keys);
    }
    // When asked to, throws before the base class's menuDidClose, so that handling is skipped.
    void menuDidClose(NSMenu* menu) override {
        if (throwOnClose)
            throw NSException(CFSTR("TestException"), CFSTR("thrown when the menu closed"));
        PopUpDelegate::menuDidClose(menu);
    }

    // Keysyms are mapped to key codes of the display's current keymap. With no display nothing is
    // typed, so a menu waiting for keys would stay open.
    static void type(const std::vector<KeySym>& keysyms) {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return;
        for (KeySym keysym : keysyms) {
            KeyCode code = XKeysymToKeycode(display, keysym);
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            XTestFakeKeyEvent(display, code, False, CurrentTime);
        }
        XSync(display, False);
        XCloseDisplay(display);
    }

    // Typed in order once the menu opens; set by each test before showing the menu.
    std::vector<KeySym> keys;
    bool throwOnClose = false;
    int opened = 0;
    bool allowedSystemItems = true;
    bool sawFakeWindow = false;
    NSWindowLevel fakeWindowLevel = 0;
    CGFloat fakeWindowAlpha = 1;
};

// Down moves to the first item and Return chooses it; Escape closes the menu with no choice.
const std::vector<KeySym> kChooseFirst = {XK_Down, XK_Return};
const std::vector<KeySym> kDismiss = {XK_Escape};

// The parameter is the system version value stored in sSysVersion while the test runs.
class PopUp : public ::testing::TestWithParam<SInt32> {
  protected:
    void SetUp() override {
        KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::none);
        // sSysVersion is shared beyond this fixture, so the value before the test is restored in
        // TearDown.
        savedVersion = sSysVersion;
        sSysVersion = GetParam();
        delegate.usePlugins({"Recorder"});
    }
    void TearDown() override { sSysVersion = savedVersion; }

    // Idle means no item menu, no pending clean-up timer and no fake window are left.
    bool idle() const {
        return !delegate.mCMItemsMenu && !delegate.mPostMenuCleanupTimer && !delegate.mFakeWindow;
    }
    // Runs the main run loop in the default mode until the plug-in has logged `count` lines.
    bool waitForLogLines(size_t count) {
        // Runs the loop in 0.05-second slices, returning after each handled source, and gives up
        // after 10 seconds. The final count decides the result.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (log.lines().size() < count && std::chrono::steady_clock::now() < deadline)
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, true);
        return log.lines().size() >= count;
    }

    testsupport::TempHome home;
    PluginLog log{home};
    ScriptedDelegate delegate;
    SInt32 savedVersion = 0;
};

std::string versionName(const ::testing::TestParamInfo<SInt32>& info) {
    // 100600 is above 100599 and takes the direct pop-up. 100508 takes the invisible pop-up
    // button.
    return info.param > 100599 ? "DirectPopUp" : "InvisiblePopUpButton";
}

} // namespace

INSTANTIATE_TEST_SUITE_P(SystemVersions, PopUp, ::testing::Values(100508, 100600), versionName);

// The checks right after showContextualMenu show that it returns only once the menu has closed and
// the chosen command has run.
TEST_P(PopUp, ChoosingRunsTheCommandOnceThenCleansUpEveryPlugin) {
    TestPasteboard board("hello", {});
    delegate.keys = kChooseFirst;
    delegate.showContextualMenu(board.get(), nullptr, nullptr);

    EXPECT_EQ(delegate.opened, 1);
    std::vector<std::string> expected = {"ExamineContext utxt hello", "HandleSelection 1 utxt hello",
                                         "PostMenuCleanup"};
    EXPECT_EQ(log.lines(), expected) << "the request made while the menu was up did nothing";
    EXPECT_TRUE(idle());
    EXPECT_EQ(delegate.mContextDesc.type(), static_cast<DescType>(typeNull))
        << "disposed of after the choice";

    // Above 100599 no fake window is used and the menu does not allow system items. Otherwise a
    // fully transparent window sits at the pop-up menu level.
    if (GetParam() > 100599) {
        EXPECT_FALSE(delegate.sawFakeWindow);
        EXPECT_FALSE(delegate.allowedSystemItems);
    } else {
        EXPECT_TRUE(delegate.sawFakeWindow);
        EXPECT_EQ(delegate.fakeWindowLevel, CGWindowLevelForKey(kCGPopUpMenuWindowLevelKey));
        EXPECT_EQ(delegate.fakeWindowAlpha, 0.0);
    }
}

// Dismissing starts the clean-up timer instead of cleaning up at once. Requests made while it is
// pending open no menu.
TEST_P(PopUp, ClosingWithoutAChoiceCleansUpOneSecondLaterAndIgnoresRequestsUntilThen) {
    TestPasteboard board("hello", {});
    delegate.keys = kDismiss;
    delegate.showContextualMenu(board.get(), nullptr, nullptr);
    EXPECT_EQ(delegate.opened, 1);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"ExamineContext utxt hello"});
    ASSERT_TRUE(delegate.mPostMenuCleanupTimer) << "the clean-up waits";
    EXPECT_FALSE(delegate.mFakeWindow);

    // A request within that second does nothing.
    delegate.showContextualMenu(board.get(), nullptr, nullptr);
    delegate.showContextualMenu(nullptr, nullptr, nullptr);
    EXPECT_EQ(delegate.opened, 1);

    // Two lines means the timer has fired and PostMenuCleanup was logged.
    ASSERT_TRUE(waitForLogLines(2));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"ExamineContext utxt hello", "PostMenuCleanup"}));
    EXPECT_TRUE(idle());
    // After a dismissal the text context stays until the next pop-up replaces it; after a choice
    // it is disposed of.
    EXPECT_EQ(delegate.mContextDesc.type(), static_cast<DescType>(typeUnicodeText))
        << "kept until the next pop-up";

    delegate.keys = kChooseFirst;
    delegate.showContextualMenu(board.get(), nullptr, nullptr);
    EXPECT_EQ(delegate.opened, 2);
    // Five lines: the two from before, then ExamineContext, HandleSelection and PostMenuCleanup
    // from the second pop-up.
    EXPECT_EQ(log.lines().size(), 5u);
}

TEST_P(PopUp, NothingOfferedShowsNothingAndTheNextRequestWorks) {
    // Makes Recorder's ExamineContext fail, so it offers nothing and no menu opens.
    setenv("KEYVANE_TEST_PLUGIN_EXAMINE_STATUS", "-50", 1);
    TestPasteboard board("hello", {});
    delegate.showContextualMenu(board.get(), nullptr, nullptr);
    EXPECT_EQ(delegate.opened, 0);
    EXPECT_TRUE(idle());
    EXPECT_EQ(delegate.mContextDesc.type(), static_cast<DescType>(typeNull));

    unsetenv("KEYVANE_TEST_PLUGIN_EXAMINE_STATUS");
    delegate.keys = kChooseFirst;
    delegate.showContextualMenu(board.get(), nullptr, nullptr);
    EXPECT_EQ(delegate.opened, 1);
    std::vector<std::string> expected = {"ExamineContext utxt hello", "ExamineContext utxt hello",
                                         "HandleSelection 1 utxt hello", "PostMenuCleanup"};
    EXPECT_EQ(log.lines(), expected) << "no clean-up for a menu that was never shown";
}

// Recorder is loaded into the chain by hand but is not in the plug-in list. It therefore never
// examines the context, yet it still gets PostMenuCleanup. No HandleSelection appears, so the
// choice did not run on Recorder.
TEST_P(PopUp, PluginsLoadedEarlierAreCleanedUpTooAndChoicesRunOnTheirOwnPlugin) {
    // Recorder loaded by an earlier shortcut, the menu from MenuScript alone.
    CFRetainPtr<CFURLRef> recorder = testPluginURL("Recorder");
    ContextualMenuInterfaceStruct** loaded = LoadPlugin(recorder.get());
    ASSERT_TRUE(loaded);
    delegate.mLoadedPluginChain = AddLoadedPluginToChain(delegate.mLoadedPluginChain, recorder.get(), loaded);
    testsupport::writeFile(home.root() / "menu.txt", "item 0 0 7 Scripted\n");
    setenv("KEYVANE_TEST_MENU_SCRIPT", (home.root() / "menu.txt").c_str(), 1);
    delegate.usePlugins({"MenuScript"});

    TestPasteboard board("hello", {});
    delegate.keys = kChooseFirst;
    delegate.showContextualMenu(board.get(), nullptr, nullptr);
    unsetenv("KEYVANE_TEST_MENU_SCRIPT");
    EXPECT_EQ(delegate.opened, 1);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"PostMenuCleanup"});
    EXPECT_TRUE(idle());
}

TEST_P(PopUp, TheHotKeyTakesTheFrontApplicationsContext) {
    // No window manager: no front application, so text is preferred and nothing is found either way.
    delegate.keys = kDismiss;
    // A null pasteboard makes the delegate build the context from the front application. Without
    // one the context is null, as the log shows.
    delegate.showContextualMenu(nullptr, nullptr, nullptr);
    EXPECT_EQ(delegate.opened, 1);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"ExamineContext null"});
    ASSERT_TRUE(waitForLogLines(2));
    EXPECT_TRUE(idle());
}

TEST_P(PopUp, AnExceptionEndsThePopUpSoLaterRequestsAreServed) {
    TestPasteboard board("hello", {});
    delegate.keys = kDismiss;
    delegate.throwOnClose = true;
    delegate.showContextualMenu(board.get(), nullptr, nullptr);
    // The thrown exception still leaves the delegate idle with its context disposed of.
    EXPECT_TRUE(idle());
    EXPECT_EQ(delegate.mContextDesc.type(), static_cast<DescType>(typeNull));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"ExamineContext utxt hello", "PostMenuCleanup"}))
        << "the plug-ins that examined the context get their clean-up at once";

    delegate.throwOnClose = false;
    delegate.keys = kChooseFirst;
    delegate.showContextualMenu(board.get(), nullptr, nullptr);
    EXPECT_EQ(delegate.opened, 2);
    // Five lines again, which shows the second request was served normally.
    EXPECT_EQ(log.lines().size(), 5u);
}

// Only the exact, case-sensitive name "showContextualMenu" reaches showContextualMenu, and with
// the given pasteboard. Other names return false.
TEST(PopUpServicesEntry, OnlyTheContextualMenuMessageIsServed) {
    struct Observed : PopUpDelegate {
        void showContextualMenu(NSPasteboard* pasteboard, CFStringRef, CFStringRef*) override {
            shownWith.push_back(pasteboard);
        }
        std::vector<NSPasteboard*> shownWith;
    } delegate;
    TestPasteboard board("text", {});
    CFStringRef error = nullptr;
    EXPECT_TRUE(delegate.performServiceMessage(CFSTR("showContextualMenu"), board.get(), nullptr, &error));
    EXPECT_FALSE(delegate.performServiceMessage(CFSTR("showcontextualmenu"), board.get(), nullptr, &error));
    EXPECT_FALSE(delegate.performServiceMessage(CFSTR("other"), board.get(), nullptr, &error));
    EXPECT_EQ(delegate.shownWith, std::vector<NSPasteboard*>{board.get()});
    EXPECT_EQ(error, nullptr) << "the entry never reports an error";
}
