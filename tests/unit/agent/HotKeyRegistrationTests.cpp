// HotKeyRegistrationTests.cpp - shortcut and menu hot keys registered from the real preferences file, pressed
// through XTest on a private display.
#include "AgentEvents.h"
#include "AgentTestSupport.h"

#include <KeyvaneIdentifiers.h>
#include <ShortcutKeys.h>
#include <ShortcutList.h>
#include <ShortcutPrefs.h>
#include <TempHome.h>
#include <XvfbDisplay.h>

#include <Carbon/Events.h>
#include <CoreFoundation/CFPreferences.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>

using namespace agenttest;

namespace {

// X key codes of the keys used here (evdev code + 8).
constexpr unsigned kXControl = 37;
constexpr unsigned kXKeyA = 38;
constexpr unsigned kXF5 = 71;
constexpr unsigned kXF6 = 72;
constexpr unsigned kXF7 = 73;

void pressWithControl(unsigned keyCode) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XTestFakeKeyEvent(display, kXControl, True, CurrentTime);
    XTestFakeKeyEvent(display, keyCode, True, CurrentTime);
    XTestFakeKeyEvent(display, keyCode, False, CurrentTime);
    XTestFakeKeyEvent(display, kXControl, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

// Runs the main run loop (which delivers hot-key presses) until the condition holds.
bool runUntil(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, true);
    }
    return true;
}

// Whether some client (here: the delegate) holds the combination, found by trying to take it.
bool isTaken(UInt32 keyCode, UInt32 modifiers) {
    EventHotKeyRef probe = nullptr;
    OSStatus status = RegisterEventHotKey(keyCode, modifiers, EventHotKeyID{'prob', 0},
                                          GetApplicationEventTarget(), 0, &probe);
    if (status == noErr)
        UnregisterEventHotKey(probe);
    return status == eventHotKeyExistsErr;
}

struct StoredKey {
    SInt32 keyCode;
    SInt32 modifiers;
    CFStringRef keyName = CFSTR("k");
};

void saveShortcuts(const std::vector<StoredKey>& keys) {
    CFRetainPtr<CFMutableArrayRef> list = adoptCF(CreateShortcutList());
    int n = 0;
    for (const StoredKey& key : keys) {
        std::string name = "Command " + std::to_string(n++);
        AddShortcut(list.get(), CFSTR("Recorder.plugin"), CFSTR("/"), cfString(name).get(), key.keyName,
                    key.modifiers, key.keyCode, false);
    }
    SaveShortcutsToPrefs(kKeyvaneIdentifier, kShortcutListKey, list.get());
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);
}

void saveMenuShortcut(CFPropertyListRef value) {
    CFPreferencesSetAppValue(kShowMenuShortcutKey, value, kKeyvaneIdentifier);
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);
}

void saveMenuShortcut(SInt32 keyCode, SInt32 modifiers, CFStringRef keyName = CFSTR("k")) {
    CFRetainPtr<CFMutableDictionaryRef> combination =
        adoptCF(CreateShortcutKeyAndModifiersDictionary(keyName, modifiers, keyCode));
    saveMenuShortcut(combination.get());
}

class HotKeyRegistration : public ::testing::Test {
  protected:
    void SetUp() override {
        KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::none);
        static bool handlerInstalled = false;
        if (!handlerInstalled) {
            ASSERT_EQ(SetupShortcutEventHandler(), noErr);
            handlerInstalled = true;
        }
        delegate = std::make_unique<ObservedDelegate>();
    }
    void TearDown() override { delegate.reset(); }

    testsupport::TempHome home;
    std::unique_ptr<ObservedDelegate> delegate;
};

} // namespace

TEST_F(HotKeyRegistration, AnEntryWithoutAKeyGetsNoHotKeyButKeepsTheIndicesAndTheAKeyIsAKey) {
    // Key code 0 is the A key: Control-A is registered; only the entry with no key name and code 0
    // (as older files store "no key", whatever the modifiers) is left out.
    saveShortcuts({{kVK_F5, controlKey},
                   {kVK_ANSI_A, controlKey, CFSTR("a")},
                   {0, controlKey, CFSTR("")},
                   {kVK_F7, controlKey}});
    delegate->reloadShortcuts();
    EXPECT_EQ(chainLength(delegate->mRegisteredShortcutChain), 3u);
    EXPECT_TRUE(isTaken(kVK_ANSI_A, controlKey));

    pressWithControl(kXF5);
    pressWithControl(kXKeyA);
    pressWithControl(kXF7);
    ASSERT_TRUE(runUntil([&] { return delegate->calls.size() >= 3; }));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"shortcut 0", "shortcut 1", "shortcut 3"}));
}

TEST_F(HotKeyRegistration, TheMenuHotKeyFollowsTheDomain) {
    saveShortcuts({});
    saveMenuShortcut(kVK_F6, controlKey);
    delegate->reloadShortcuts();
    ASSERT_NE(delegate->mContexMenuShortcutRef, nullptr);
    pressWithControl(kXF6);
    ASSERT_TRUE(runUntil([&] { return !delegate->calls.empty(); }));
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"menu"});

    // Changed: the old registration is replaced.
    saveMenuShortcut(kVK_F7, controlKey);
    delegate->reloadShortcuts();
    EXPECT_NE(delegate->mContexMenuShortcutRef, nullptr);
    EXPECT_FALSE(isTaken(kVK_F6, controlKey));
    EXPECT_TRUE(isTaken(kVK_F7, controlKey));

    // Removed: no menu hot key is left.
    saveMenuShortcut(nullptr);
    delegate->reloadShortcuts();
    EXPECT_EQ(delegate->mContexMenuShortcutRef, nullptr);
    EXPECT_FALSE(isTaken(kVK_F7, controlKey));
}

TEST_F(HotKeyRegistration, AMenuShortcutWithoutAKeyOrOfTheWrongTypeRegistersNothing) {
    saveShortcuts({});
    saveMenuShortcut(kVK_F6, controlKey);
    delegate->reloadShortcuts();
    ASSERT_NE(delegate->mContexMenuShortcutRef, nullptr);

    // No key name and code 0: no key, whatever the modifiers.
    saveMenuShortcut(0, controlKey, CFSTR(""));
    delegate->reloadShortcuts();
    EXPECT_EQ(delegate->mContexMenuShortcutRef, nullptr);
    EXPECT_FALSE(isTaken(kVK_F6, controlKey));
    EXPECT_FALSE(isTaken(kVK_ANSI_A, controlKey));

    // Control-A is a key like any other.
    saveMenuShortcut(kVK_ANSI_A, controlKey, CFSTR("a"));
    delegate->reloadShortcuts();
    EXPECT_NE(delegate->mContexMenuShortcutRef, nullptr);
    EXPECT_TRUE(isTaken(kVK_ANSI_A, controlKey));

    saveMenuShortcut(kVK_F6, controlKey);
    delegate->reloadShortcuts();
    saveMenuShortcut(CFSTR("F6"));
    delegate->reloadShortcuts();
    EXPECT_EQ(delegate->mContexMenuShortcutRef, nullptr);
    EXPECT_FALSE(isTaken(kVK_F6, controlKey));
}

TEST_F(HotKeyRegistration, OnlyAReloadRequestReRegistersChangedKeys) {
    saveShortcuts({{kVK_F5, controlKey}});
    delegate->reloadShortcuts();
    ASSERT_TRUE(isTaken(kVK_F5, controlKey));

    saveShortcuts({{kVK_F7, controlKey}});
    KeyvaneAgentListenerProc(nullptr, 2, nullptr, nullptr);
    EXPECT_TRUE(isTaken(kVK_F5, controlKey));
    EXPECT_FALSE(isTaken(kVK_F7, controlKey));

    KeyvaneAgentListenerProc(nullptr, kKeyvaneAgentReloadMessage, nullptr, nullptr);
    EXPECT_FALSE(isTaken(kVK_F5, controlKey));
    EXPECT_TRUE(isTaken(kVK_F7, controlKey));
    EXPECT_EQ(chainLength(delegate->mRegisteredShortcutChain), 1u);
}

TEST_F(HotKeyRegistration, ARefusedRegistrationIsLeftOutSilently) {
    // Another holder of F5+Control: the shortcut simply has no hot key; the next one still gets its own.
    EventHotKeyRef other = nullptr;
    ASSERT_EQ(RegisterEventHotKey(kVK_F5, controlKey, EventHotKeyID{'othr', 1}, GetApplicationEventTarget(),
                                  0, &other),
              noErr);
    saveShortcuts({{kVK_F5, controlKey}, {kVK_F7, controlKey}});
    delegate->reloadShortcuts();
    EXPECT_EQ(chainLength(delegate->mRegisteredShortcutChain), 1u);
    EXPECT_TRUE(isTaken(kVK_F7, controlKey));
    UnregisterEventHotKey(other);

    // Teardown gives every hot key back.
    delegate.reset();
    EXPECT_FALSE(isTaken(kVK_F7, controlKey));
}
