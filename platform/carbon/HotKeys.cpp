// HotKeys.cpp - global hot keys as passive key grabs on the root window of the layer's X connection.
#include "carbon/HotKeys.h"

#include "carbon/EventObjects.h"
#include "carbon/HotKeyRef.h"
#include "carbon/KeyCodeTable.h"
#include "carbon/X11Connection.h"
#include "carbon/X11Modifiers.h"

#include "runloop/MainLoopDispatch.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

struct X11HotKey : OpaqueEventHotKeyRef {
    unsigned xKeyCode = 0;
    unsigned xModifiers = 0;
    unsigned ignoredLocks = 0;
    std::vector<unsigned> grabbedStates; // empty while the grab is lost (after a remapping)
};

} // namespace

namespace carbon {

namespace {

using x11::Connection;
using x11::ErrorTrap;

// The grabs of a hot key unregistered while the main loop dispatches, kept until the dispatch is over
// so that registering the same combination again takes them over.
struct ReleasedGrab {
    unsigned xKeyCode = 0;
    unsigned xModifiers = 0;
    std::vector<unsigned> grabbedStates;
};

struct HotKeyRegistry {
    std::vector<std::unique_ptr<X11HotKey>> hotKeys;
    std::vector<ReleasedGrab> released;
    bool releaseScheduled = false;
    Connection* connection = nullptr; // the connection the grabs were made on
    x11::ModifierMasks masks;
    uint64_t repeatsIgnored = 0;
};

HotKeyRegistry& registry() {
    static auto* instance = new HotKeyRegistry;
    return *instance;
}

std::string describe(const X11HotKey& hotKey) {
    char detail[96];
    std::snprintf(detail, sizeof detail, " (X key code %u, modifier state 0x%x)", hotKey.xKeyCode,
                  hotKey.xModifiers);
    return x11::describeCarbonModifiers(hotKey.carbonModifiers) + hotKey.position.name + detail;
}

// Grabs the key under every lock variant; on the first refusal releases what it grabbed and returns
// the X error code.
int grab(Connection& connection, X11HotKey& hotKey) {
    Display* display = connection.display();
    ErrorTrap trap(display);
    std::vector<unsigned> grabbed;
    for (unsigned state : x11::lockVariants(hotKey.xModifiers, registry().masks)) {
        XGrabKey(display, static_cast<int>(hotKey.xKeyCode), state, connection.root(), False, GrabModeAsync,
                 GrabModeAsync);
        if (int error = trap.sync(); error != Success) {
            for (unsigned done : grabbed)
                XUngrabKey(display, static_cast<int>(hotKey.xKeyCode), done, connection.root());
            trap.sync();
            return error;
        }
        grabbed.push_back(state);
    }
    hotKey.grabbedStates = std::move(grabbed);
    hotKey.ignoredLocks = x11::ignoredLockMask(hotKey.xModifiers, registry().masks);
    return Success;
}

void ungrabStates(Connection& connection, unsigned xKeyCode, const std::vector<unsigned>& states) {
    ErrorTrap trap(connection.display());
    for (unsigned state : states)
        XUngrabKey(connection.display(), static_cast<int>(xKeyCode), state, connection.root());
    trap.sync();
}

void ungrab(Connection& connection, X11HotKey& hotKey) {
    ungrabStates(connection, hotKey.xKeyCode, hotKey.grabbedStates);
    hotKey.grabbedStates.clear();
}

// Gives the kept grabs back to the server; nothing to do when the connection they were made on is gone.
void releaseKeptGrabs() {
    auto& state = registry();
    std::vector<ReleasedGrab> released = std::move(state.released);
    state.released.clear();
    if (!state.connection || state.connection != Connection::shared())
        return;
    for (const ReleasedGrab& grab : released)
        ungrabStates(*state.connection, grab.xKeyCode, grab.grabbedStates);
}

// An application that reloads its hot keys unregisters and registers them again from one callback.
// Were the grabs given back in between, a key pressed at that moment would reach the focused window
// instead: so inside a dispatch of the main loop they are kept until it returns, and a registration
// of the same combination takes them over. Outside a dispatch they go at once.
void releaseGrabOf(Connection& connection, X11HotKey& hotKey) {
    auto& state = registry();
    if (!runloop::isDispatching() || hotKey.grabbedStates.empty()) {
        ungrab(connection, hotKey);
        return;
    }
    state.released.push_back({hotKey.xKeyCode, hotKey.xModifiers, std::move(hotKey.grabbedStates)});
    hotKey.grabbedStates.clear();
    if (state.releaseScheduled)
        return;
    state.releaseScheduled = true;
    runloop::performAfterDispatch([] {
        registry().releaseScheduled = false;
        releaseKeptGrabs();
    });
}

// The grabs of an unregistered hot key of the same combination, if the dispatch still keeps them.
bool takeOverKeptGrab(X11HotKey& hotKey) {
    auto& released = registry().released;
    auto found = std::find_if(released.begin(), released.end(), [&](const ReleasedGrab& grab) {
        return grab.xKeyCode == hotKey.xKeyCode && grab.xModifiers == hotKey.xModifiers;
    });
    if (found == released.end())
        return false;
    hotKey.grabbedStates = std::move(found->grabbedStates);
    hotKey.ignoredLocks = x11::ignoredLockMask(hotKey.xModifiers, registry().masks);
    released.erase(found);
    return true;
}

// A modifier that no X modifier carries cannot be part of a grab: one without it would take the bare
// key from every application. Such a hot key is refused (or, after a remapping, left ungrabbed).
bool reportUnmappedModifiers(const X11HotKey& hotKey) {
    uint32_t unmapped = x11::unmappedCarbonModifiers(hotKey.carbonModifiers, registry().masks);
    if (!unmapped)
        return false;
    std::fprintf(stderr, "RegisterEventHotKey: cannot grab %s%s: %s is on no X modifier\n",
                 x11::describeCarbonModifiers(hotKey.carbonModifiers).c_str(), hotKey.position.name,
                 x11::describeUnmappedModifiers(unmapped).c_str());
    return true;
}

void reportRefusedGrab(const X11HotKey& hotKey, int error) {
    if (error == BadAccess)
        std::fprintf(stderr, "RegisterEventHotKey: %s is already taken by another X client\n",
                     describe(hotKey).c_str());
    else
        std::fprintf(stderr, "RegisterEventHotKey: the X server refused to grab %s (error %d)\n",
                     describe(hotKey).c_str(), error);
}

// Keys are grabbed by position, so a new keyboard mapping alone leaves the grabs right; only modifiers
// that moved to other masks want them made anew. The server announces a mapping each time keys come
// from another device (XTest included): grabbing anew each time would leave a moment in which a press
// reaches the focused window instead.
bool modifierMasksChanged(Connection& connection) {
    x11::ModifierMasks now = x11::readModifierMasks(connection.display());
    const x11::ModifierMasks& before = registry().masks;
    return now.super != before.super || now.alt != before.alt || now.numLock != before.numLock ||
           now.scrollLock != before.scrollLock;
}

// After the keyboard or modifier mapping changed: the lock masks may have moved, so grab anew.
void regrabAll(Connection& connection, bool oldGrabsValid) {
    auto& hotKeys = registry().hotKeys;
    if (oldGrabsValid) {
        releaseKeptGrabs();
        for (auto& hotKey : hotKeys)
            ungrab(connection, *hotKey);
    }
    registry().released.clear(); // grabs of an old connection went with it
    registry().masks = x11::readModifierMasks(connection.display());
    for (auto& hotKey : hotKeys) {
        hotKey->grabbedStates.clear();
        hotKey->xModifiers = x11::xModifiersForCarbonModifiers(hotKey->carbonModifiers, registry().masks);
        if (reportUnmappedModifiers(*hotKey))
            continue;
        if (int error = grab(connection, *hotKey); error != Success)
            reportRefusedGrab(*hotKey, error);
    }
}

X11HotKey* findPressed(const XKeyEvent& key) {
    for (auto& hotKey : registry().hotKeys) {
        if (hotKey->grabbedStates.empty() || hotKey->xKeyCode != key.keycode)
            continue;
        if ((key.state & ~hotKey->ignoredLocks & 0xFFu) == hotKey->xModifiers)
            return hotKey.get();
    }
    return nullptr;
}

X11HotKey* findHeldDown(unsigned keyCode) {
    for (auto& hotKey : registry().hotKeys) {
        if (hotKey->down && hotKey->xKeyCode == keyCode)
            return hotKey.get();
    }
    return nullptr;
}

// Without detectable auto-repeat the server sends release+press pairs with one timestamp for a held
// key: the pair is swallowed whole. With it, such a pair is two real presses in the same millisecond
// (keys sent through XTest come that fast), and both count.
bool isAutoRepeatRelease(const x11::Connection& connection, const XKeyEvent& release) {
    if (connection.hasDetectableAutoRepeat())
        return false;
    Display* display = connection.display();
    if (XEventsQueued(display, QueuedAfterReading) == 0)
        return false;
    XEvent next;
    XPeekEvent(display, &next);
    if (next.type != KeyPress || next.xkey.keycode != release.keycode || next.xkey.time != release.time)
        return false;
    XNextEvent(display, &next);
    return true;
}

void handleEvent(XEvent& event) {
    auto& state = registry();
    switch (event.type) {
    case KeyPress:
        if (X11HotKey* hotKey = findPressed(event.xkey)) {
            if (hotKey->down) {
                ++state.repeatsIgnored;
                return;
            }
            hotKey->down = true;
            deliverHotKeyEvent(*hotKey, kEventHotKeyPressed);
        }
        return;
    case KeyRelease:
        if (state.connection && isAutoRepeatRelease(*state.connection, event.xkey)) {
            ++state.repeatsIgnored;
            return;
        }
        if (X11HotKey* hotKey = findHeldDown(event.xkey.keycode)) {
            hotKey->down = false;
            deliverHotKeyEvent(*hotKey, kEventHotKeyReleased);
        }
        return;
    case MappingNotify:
        XRefreshKeyboardMapping(&event.xmapping);
        if (state.connection && event.xmapping.request != MappingPointer &&
            modifierMasksChanged(*state.connection))
            regrabAll(*state.connection, true);
        return;
    default:
        return;
    }
}

// The connection to grab on, set up for hot keys; nullptr when no display can be reached.
Connection* hotKeyConnection() {
    Connection* connection = Connection::shared();
    if (!connection)
        return nullptr;
    auto& state = registry();
    if (state.connection != connection) {
        // First use, or the old connection died: its grabs went with it.
        state.connection = connection;
        connection->setEventListener(handleEvent);
        regrabAll(*connection, false);
    }
    return connection;
}

} // namespace

uint64_t hotKeyRepeatsIgnored() {
    return registry().repeatsIgnored;
}

void releaseKeyboardOfHeldHotKeys() {
    auto& state = registry();
    bool held = false;
    for (auto& hotKey : state.hotKeys) {
        held = held || hotKey->down;
        hotKey->down = false;
    }
    if (!held || !state.connection || state.connection != Connection::shared())
        return;
    // Synchronously: the toolkit's grab comes next on another connection, which the server must
    // not see first.
    XUngrabKeyboard(state.connection->display(), CurrentTime);
    XSync(state.connection->display(), False);
    x11::wakeLoopIfEventsQueued(state.connection->display());
}

namespace x11 {

OSStatus registerHotKey(UInt32 inHotKeyCode, UInt32 inHotKeyModifiers, EventHotKeyID inHotKeyID,
                        EventTargetRef inTarget, EventHotKeyRef* outRef) {
    auto position = keyPositionForVirtualKeyCode(inHotKeyCode);
    if (!position) {
        std::fprintf(stderr, "RegisterEventHotKey: virtual key code %u names no key of this keyboard\n",
                     static_cast<unsigned>(inHotKeyCode));
        return eventHotKeyInvalidErr;
    }
    x11::Connection* connection = hotKeyConnection();
    if (!connection) {
        std::fprintf(stderr, "RegisterEventHotKey: cannot open the X display; no hot keys\n");
        return eventInternalErr;
    }
    // The modifier map as it is now, even if its change has not been read from the queue yet.
    if (modifierMasksChanged(*connection))
        regrabAll(*connection, true);
    // That round trip may have read key presses into Xlib's queue, where the run loop's poll of the
    // socket no longer sees them: without a wake-up they would wait for the next X event.
    x11::wakeLoopIfEventsQueued(connection->display());
    try {
        auto hotKey = std::make_unique<X11HotKey>();
        hotKey->hotKeyID = inHotKeyID;
        hotKey->target = inTarget;
        hotKey->carbonModifiers = inHotKeyModifiers;
        hotKey->position = *position;
        hotKey->xKeyCode = xKeyCodeForEvdevCode(position->evdevCode);
        hotKey->xModifiers = x11::xModifiersForCarbonModifiers(inHotKeyModifiers, registry().masks);
        if (reportUnmappedModifiers(*hotKey))
            return eventHotKeyInvalidErr;

        auto& hotKeys = registry().hotKeys;
        bool duplicate = std::any_of(hotKeys.begin(), hotKeys.end(), [&](const auto& other) {
            return other->xKeyCode == hotKey->xKeyCode && other->xModifiers == hotKey->xModifiers;
        });
        if (duplicate) {
            std::fprintf(stderr, "RegisterEventHotKey: %s is already registered by this process\n",
                         describe(*hotKey).c_str());
            return eventHotKeyExistsErr;
        }
        // A combination whose grab a reload still keeps needs nothing from the server.
        if (!takeOverKeptGrab(*hotKey)) {
            if (int error = grab(*connection, *hotKey); error != Success) {
                reportRefusedGrab(*hotKey, error);
                return error == BadAccess ? eventHotKeyExistsErr : eventHotKeyInvalidErr;
            }
        }
        *outRef = hotKey.get();
        hotKeys.push_back(std::move(hotKey));
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    return noErr;
}

OSStatus unregisterHotKey(EventHotKeyRef inHotKey) {
    auto& hotKeys = registry().hotKeys;
    auto found = std::find_if(hotKeys.begin(), hotKeys.end(),
                              [&](const auto& hotKey) { return hotKey.get() == inHotKey; });
    if (found == hotKeys.end())
        return eventHotKeyInvalidErr;
    if (registry().connection && registry().connection == x11::Connection::shared())
        releaseGrabOf(*registry().connection, **found);
    hotKeys.erase(found);
    return noErr;
}

} // namespace x11

} // namespace carbon
