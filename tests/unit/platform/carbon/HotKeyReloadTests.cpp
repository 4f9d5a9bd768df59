// HotKeyReloadTests.cpp - hot keys under Xvfb when an application reloads them from a callback, and
// presses that come faster than the server's clock ticks.
// Google Test first: Xlib's macros (None, Bool) would otherwise break its headers.
#include <gtest/gtest.h>

#include "HotKeyTestSupport.h"

#include <Carbon/CarbonEvents.h>
#include <XvfbDisplay.h>

#include <glib.h>

#include <functional>

namespace {

using namespace hotkeytest;
using testsupport::XvfbDisplay;

class HotKeyReloadTest : public testing::Test {
  protected:
    void SetUp() override {
        KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
        m_client = std::make_unique<OtherClient>();
        ASSERT_NE(m_client->display(), nullptr);
    }

    OSStatus registerHotKey(UInt32 keyCode, UInt32 modifiers, EventHotKeyID id, ScopedHotKey& hotKey) {
        return RegisterEventHotKey(keyCode, modifiers, id, GetApplicationEventTarget(), 0, &hotKey.ref);
    }

    // Runs `work` as a callback of the main loop (as a reload request is served), then lets the loop
    // finish what the callback left for later.
    static void runAsLoopCallback(const std::function<void()>& work) {
        bool done = false;
        auto call = [&] {
            work();
            done = true;
        };
        g_idle_add(
            [](gpointer data) -> gboolean {
                (*static_cast<decltype(call)*>(data))();
                return G_SOURCE_REMOVE;
            },
            &call);
        while (!done)
            g_main_context_iteration(nullptr, TRUE);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    std::unique_ptr<OtherClient> m_client;
    HotKeyRecorder m_recorder;
};

TEST_F(HotKeyReloadTest, ReRegisteringFromACallbackNeverLetsTheKeyGo) {
    ScopedHotKey kept;
    ScopedHotKey dropped;
    ASSERT_EQ(registerHotKey(kVK_F8, controlKey, {'QwSc', 1}, kept), noErr);
    ASSERT_EQ(registerHotKey(kVK_F6, controlKey, {'QwSc', 2}, dropped), noErr);

    ScopedHotKey again;
    int grabbedInBetween = Success;
    OSStatus registered = paramErr;
    runAsLoopCallback([&] {
        UnregisterEventHotKey(kept.ref);
        UnregisterEventHotKey(dropped.ref);
        kept.ref = dropped.ref = nullptr;
        // Another program trying for the key at this moment finds it still taken.
        grabbedInBetween = m_client->grab(kXF8, ControlMask);
        registered = registerHotKey(kVK_F8, controlKey, {'QwSc', 3}, again);
    });
    EXPECT_EQ(grabbedInBetween, BadAccess);
    ASSERT_EQ(registered, noErr);

    // The key registered again stays grabbed and fires under its new ID; the other one was let go once
    // the callback was over.
    EXPECT_EQ(m_client->grab(kXF8, ControlMask), BadAccess);
    EXPECT_EQ(m_client->grab(kXF6, ControlMask), Success);
    m_client->ungrab(kXF6, ControlMask);
    m_client->chord({kXControlL}, kXF8);
    ASSERT_TRUE(runUntil([&] { return m_recorder.count(kEventHotKeyPressed) == 1; }));
    EXPECT_EQ(m_recorder.seen().front().id.id, 3u);
}

TEST_F(HotKeyReloadTest, PressesInTheSameMillisecondAllCount) {
    ScopedHotKey hotKey;
    ASSERT_EQ(registerHotKey(kVK_F7, controlKey, {'QwSc', 7}, hotKey), noErr);
    constexpr size_t kPresses = 20;
    // All sent before the server is asked to catch up, so that releases and the next presses share
    // their time stamps; a server that repeats without releases never sends such a pair for a held key.
    Display* display = m_client->display();
    XTestFakeKeyEvent(display, kXControlL, True, CurrentTime);
    for (size_t i = 0; i < kPresses; ++i) {
        XTestFakeKeyEvent(display, kXF7, True, CurrentTime);
        XTestFakeKeyEvent(display, kXF7, False, CurrentTime);
    }
    XTestFakeKeyEvent(display, kXControlL, False, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(runUntil([&] { return m_recorder.count(kEventHotKeyReleased) == kPresses; }));
    EXPECT_EQ(m_recorder.count(kEventHotKeyPressed), kPresses);
}

} // namespace
