// ShortcutDispatchTests.cpp - the hot-key handler's dispatch by signature and number, its exception guard,
// and the control port callback.
#include "AgentEvents.h"
#include "AgentTestSupport.h"
#include "NSException.h"

#include <KeyvaneIdentifiers.h>
#include <ShortcutKeys.h>
#include <ShortcutList.h>
#include <ShortcutPrefs.h>
#include <TempHome.h>

#include <CoreFoundation/CFPreferences.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace agenttest;

namespace {

// Creates a Carbon event of the given class and kind with no parameters and a zero timestamp, and
// releases it in the destructor. Each test event therefore lives only for its enclosing scope.
struct Event {
    EventRef ref = nullptr;
    Event(UInt32 eventClass, UInt32 kind) {
        CreateEvent(nullptr, eventClass, kind, 0, kEventAttributeNone, &ref);
    }
    ~Event() { ReleaseEvent(ref); }
};

// A hot-key press carrying the identifier.
struct HotKeyPress : Event {
    // The identifier goes into the direct-object parameter as typeEventHotKeyID, which is the
    // parameter the handler reads the signature and number from.
    HotKeyPress(OSType signature, UInt32 number) : Event(kEventClassKeyboard, kEventHotKeyPressed) {
        EventHotKeyID identifier = {signature, number};
        SetEventParameter(ref, kEventParamDirectObject, typeEventHotKeyID, sizeof identifier, &identifier);
    }
};

} // namespace

// Only two signatures act. 'QwSc' runs the shortcut whose index is the number. 'QwCx' runs the
// menu only for number 13. 'Qwsc' differs from 'QwSc' in the case of one letter and runs nothing,
// so signatures are matched exactly.
TEST(ShortcutEventHandler, DispatchesBySignatureAndNumber) {
    struct Case {
        OSType signature;
        UInt32 number;
        // An empty string is turned into an empty expected list below, which means no call should
        // be recorded.
        const char* call; // "" when nothing runs
    } cases[] = {
        {'QwSc', 0, "shortcut 0"},
        {'QwSc', 7, "shortcut 7"},
        {'QwCx', 13, "menu"}, // no pasteboard, no user
                              // data, an error slot
                              // preset to null
        {'QwCx', 12, ""},
        {'QwCx', 0, ""},
        {'Qwsc', 1, ""},
        {'abcd', 13, ""},
    };
    // Constructing the delegate makes it the global sKeyvaneAgentDelegate (see
    // DoesNothingWithoutADelegate). From then on, the handler's calls land in its calls list.
    ObservedDelegate delegate;
    for (const Case& c : cases) {
        // The list is cleared on each pass so that every case is compared only with the calls its
        // own press produced.
        delegate.calls.clear();
        HotKeyPress event(c.signature, c.number);
        // Passed on whether or not an action ran.
        EXPECT_EQ(ShortcutEventHandler(nullptr, event.ref, nullptr), eventNotHandledErr);
        std::vector<std::string> expected;
        // The first character tells an empty call string apart from a named one.
        if (*c.call)
            expected.push_back(c.call);
        // The number labels a failure. 'QwSc' 0 and 'QwCx' 0 share a label, so the table order
        // tells them apart.
        EXPECT_EQ(delegate.calls, expected) << c.number;
    }
}

// A key release, a press with a foreign event class, and a press with no identifier parameter must
// all leave the delegate untouched.
TEST(ShortcutEventHandler, RefusesOtherEventsAndEventsWithoutAnIdentifier) {
    ObservedDelegate delegate;
    Event released(kEventClassKeyboard, kEventHotKeyReleased);
    EXPECT_EQ(ShortcutEventHandler(nullptr, released.ref, nullptr), eventNotHandledErr);
    Event otherClass(kEventClassApplication, kEventHotKeyPressed);
    EXPECT_EQ(ShortcutEventHandler(nullptr, otherClass.ref, nullptr), eventNotHandledErr);
    Event bare(kEventClassKeyboard, kEventHotKeyPressed);
    // With no direct object to read, the handler returns the parameter lookup's own failure status
    // rather than eventNotHandledErr.
    OSStatus status = ShortcutEventHandler(nullptr, bare.ref, nullptr);
    EXPECT_NE(status, noErr);
    EXPECT_NE(status, eventNotHandledErr); // the parameter's own failure
    EXPECT_TRUE(delegate.calls.empty());
}

// The inner scope destroys the delegate, which must set the global back to null. A press is then
// refused instead of reaching a dead object.
TEST(ShortcutEventHandler, DoesNothingWithoutADelegate) {
    {
        ObservedDelegate delegate;
        EXPECT_EQ(sKeyvaneAgentDelegate, &delegate);
    }
    EXPECT_EQ(sKeyvaneAgentDelegate, nullptr);
    HotKeyPress event('QwSc', 0);
    EXPECT_EQ(ShortcutEventHandler(nullptr, event.ref, nullptr), eventNotHandledErr);
}

// throwOnDispatch lets the delegate throw from inside the dispatch. The handler must catch an
// NSException but let any other exception propagate.
TEST(ShortcutEventHandler, CatchesOnlyTheFrameworkException) {
    ObservedDelegate delegate;
    delegate.throwOnDispatch = [] {
        throw NSException(CFSTR("NSInternalInconsistencyException"), CFSTR("broken"));
    };
    HotKeyPress shortcut('QwSc', 3);
    // The caught exception is logged to stderr with its name and reason, and the handler still
    // returns eventNotHandledErr.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShortcutEventHandler(nullptr, shortcut.ref, nullptr), eventNotHandledErr);
    std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        logged.find("ShortcutEventHandler received exception: NSInternalInconsistencyException: broken"),
        std::string::npos)
        << logged;

    // The menu path ('QwCx', 13) is used here, so the escape of a foreign exception is checked on
    // the second dispatch route as well.
    delegate.throwOnDispatch = [] { throw std::runtime_error("not ours"); };
    HotKeyPress menu('QwCx', 13);
    EXPECT_THROW(ShortcutEventHandler(nullptr, menu.ref, nullptr), std::runtime_error);
}

// TempHome keeps the preferences written here out of the real home folder.
TEST(KeyvaneAgentListenerProc, OnlyMessageOneReloadsAndNothingIsReplied) {
    testsupport::TempHome home;
    ObservedDelegate delegate;
    // Entries without a key: loading them registers no hot key.
    CFRetainPtr<CFMutableArrayRef> list = adoptCF(CreateShortcutList());
    // The key text is empty and the other numbers are zero, so the reloaded entry exists but maps
    // to no key.
    AddShortcut(list.get(), CFSTR("A.plugin"), CFSTR("/"), CFSTR("One"), CFSTR(""), 0, 0, false);
    // Saving and then synchronizing puts the list where the listener's reload will read it back
    // from.
    SaveShortcutsToPrefs(kKeyvaneIdentifier, kShortcutListKey, list.get());
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);

    // Message numbers other than kKeyvaneAgentReloadMessage, including negative and large ones,
    // must return no reply and must not load a list.
    for (SInt32 ignored : {0, 2, -1, 100}) {
        EXPECT_EQ(KeyvaneAgentListenerProc(nullptr, ignored, nullptr, nullptr), nullptr);
        EXPECT_FALSE(delegate.mShortcutList) << ignored;
    }
    // The reload message carries a one-byte payload. The payload has no effect, and the reply is
    // still null.
    CFRetainPtr<CFDataRef> data = adoptCF(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>("x"), 1));
    EXPECT_EQ(KeyvaneAgentListenerProc(nullptr, kKeyvaneAgentReloadMessage, data.get(), nullptr), nullptr);
    ASSERT_TRUE(delegate.mShortcutList);
    // One entry, the one saved above, shows that the list was read from the preferences.
    EXPECT_EQ(CFArrayGetCount(delegate.mShortcutList.get()), 1);
}

// The delegate's constructor reads SystemVersion from the system domain and packs it two decimal
// digits per component: "10.5.3" becomes 10*10000 + 5*100 + 3 = 100503.
TEST(KeyvaneAgentDelegateInit, ReadsTheSystemVersionAndTheDomain) {
    testsupport::TempHome home;
    CFPreferencesSetAppValue(CFSTR("SystemVersion"), CFSTR("10.5.3"), CFSTR("org.macplatform.system"));
    CFPreferencesAppSynchronize(CFSTR("org.macplatform.system"));
    ObservedDelegate delegate;
    EXPECT_EQ(sSysVersion, 100503);
    ASSERT_NE(kKeyvaneIdentifier, nullptr);
    EXPECT_FALSE(delegate.mShortcutList); // nothing is read before launching finishes
    // No hot keys are registered at construction either.
    EXPECT_EQ(delegate.mRegisteredShortcutChain, nullptr);
}
