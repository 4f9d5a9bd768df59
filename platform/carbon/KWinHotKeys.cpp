// KWinHotKeys.cpp - global hot keys in a KDE Plasma session: one kglobalaccel action per hot key, whose
// component signals each press and release.
#include "carbon/HotKeyRef.h"
#include "carbon/KWinSession.h"
#include "carbon/X11Modifiers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace carbon::kwin {

namespace {

struct KWinHotKey : OpaqueEventHotKeyRef {
    int key = 0;        // Qt's code, modifiers included
    std::string action; // the kglobalaccel action: "<pid>-<n>"
    std::chrono::steady_clock::time_point lastSignal;
};

// kglobalaccel signals a press at each repeat of a held key, 25 or so a second after the repeat delay; a
// press after a silence this long while the key is down is a new one whose release never came.
constexpr auto kRepeatSilence = std::chrono::seconds(2);

struct HotKeyRegistry {
    std::vector<std::unique_ptr<KWinHotKey>> hotKeys;
    pid_t listeningIn = 0; // the process whose session's signals come here (a child has its own)
    pid_t exitHookOwner = 0;
    unsigned serial = 0;
};

HotKeyRegistry& registry() {
    static auto* instance = new HotKeyRegistry;
    return *instance;
}

std::string actionPrefix() {
    return std::to_string(getpid()) + "-";
}

std::string describe(const KWinHotKey& hotKey) {
    return x11::describeCarbonModifiers(hotKey.carbonModifiers) + hotKey.position.name;
}

// kglobalaccel keeps actions (in its saved shortcuts too) after the process that made them is gone; an
// exiting process takes its own away. A child that exits through exit() after a fork leaves its
// parent's, which it holds copies of.
void unbindAllAtExit() {
    auto& state = registry();
    Session* session = Session::shared();
    std::string own = actionPrefix();
    for (const auto& hotKey : state.hotKeys)
        if (session && hotKey->action.rfind(own, 0) == 0)
            session->unbind(hotKey->action);
    state.hotKeys.clear();
}

void handleShortcut(const std::string& action, bool pressed) {
    if (action.rfind(actionPrefix(), 0) != 0)
        return; // another process's
    for (auto& hotKey : registry().hotKeys) {
        if (hotKey->action != action)
            continue;
        auto now = std::chrono::steady_clock::now();
        bool repeat = hotKey->down && now - hotKey->lastSignal < kRepeatSilence;
        hotKey->lastSignal = now;
        if (pressed) {
            // A held key presses once, as on the Mac.
            if (repeat)
                return;
            hotKey->down = true;
            deliverHotKeyEvent(*hotKey, kEventHotKeyPressed);
        } else if (hotKey->down) {
            hotKey->down = false;
            deliverHotKeyEvent(*hotKey, kEventHotKeyReleased);
        }
        return;
    }
}

} // namespace

OSStatus registerHotKey(UInt32 virtualKeyCode, UInt32 modifiers, EventHotKeyID hotKeyID,
                        EventTargetRef target, EventHotKeyRef* outRef) {
    auto position = keyPositionForVirtualKeyCode(virtualKeyCode);
    if (!position) {
        std::fprintf(stderr, "RegisterEventHotKey: virtual key code %u names no key of this keyboard\n",
                     static_cast<unsigned>(virtualKeyCode));
        return eventHotKeyInvalidErr;
    }
    auto key = kglobalaccelKey(virtualKeyCode, modifiers);
    if (!key) {
        std::fprintf(stderr, "RegisterEventHotKey: the %s key has no name kglobalaccel binds\n",
                     position->name);
        return eventHotKeyInvalidErr;
    }
    Session* session = Session::shared();
    if (!session) {
        std::fprintf(stderr, "RegisterEventHotKey: kglobalaccel cannot be reached; no hot keys\n");
        return eventInternalErr;
    }
    try {
        auto& state = registry();
        auto hotKey = std::make_unique<KWinHotKey>();
        hotKey->hotKeyID = hotKeyID;
        hotKey->target = target;
        hotKey->carbonModifiers = modifiers;
        hotKey->position = *position;
        hotKey->key = *key;
        hotKey->action = actionPrefix() + std::to_string(++state.serial);

        bool duplicate = std::any_of(state.hotKeys.begin(), state.hotKeys.end(),
                                     [&](const auto& other) { return other->key == hotKey->key; });
        if (duplicate) {
            std::fprintf(stderr, "RegisterEventHotKey: %s is already registered by this process\n",
                         describe(*hotKey).c_str());
            return eventHotKeyExistsErr;
        }
        if (state.listeningIn != getpid()) {
            session->setShortcutListener(handleShortcut);
            state.listeningIn = getpid();
            // A press will ask for the front application's selection: its maker must be known by then.
            session->primarySelection();
        }
        if (state.exitHookOwner != getpid()) {
            state.exitHookOwner = getpid();
            std::atexit(unbindAllAtExit);
        }
        std::string error;
        auto assigned = session->bind(hotKey->action, describe(*hotKey), hotKey->key, &error);
        if (!assigned) {
            std::fprintf(stderr, "RegisterEventHotKey: kglobalaccel did not answer the binding of %s: %s\n",
                         describe(*hotKey).c_str(), error.c_str());
            session->unbind(hotKey->action);
            return eventInternalErr;
        }
        if (std::find(assigned->begin(), assigned->end(), hotKey->key) == assigned->end()) {
            // kglobalaccel gives a key to one action only, and answers another with no key.
            std::fprintf(stderr, "RegisterEventHotKey: %s is held by another of kglobalaccel's components\n",
                         describe(*hotKey).c_str());
            session->unbind(hotKey->action);
            return eventHotKeyExistsErr;
        }
        *outRef = hotKey.get();
        state.hotKeys.push_back(std::move(hotKey));
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    return noErr;
}

OSStatus unregisterHotKey(EventHotKeyRef inHotKey) {
    auto& state = registry();
    auto found = std::find_if(state.hotKeys.begin(), state.hotKeys.end(),
                              [&](const auto& hotKey) { return hotKey.get() == inHotKey; });
    if (found == state.hotKeys.end())
        return eventHotKeyInvalidErr;
    std::string action = (*found)->action;
    state.hotKeys.erase(found);
    if (Session* session = Session::shared())
        session->unbind(action);
    return noErr;
}

} // namespace carbon::kwin
