// SwayHotKeys.cpp - global hot keys in a sway session: a pair of sway bindings per hot key, whose
// `nop` commands come back as binding events.
#include "carbon/HotKeyRef.h"
#include "carbon/SwayKeyBindings.h"
#include "carbon/SwaySession.h"
#include "carbon/X11Modifiers.h"

#include "runloop/MainLoopDispatch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace carbon::sway {

namespace {

struct SwayHotKey : OpaqueEventHotKeyRef {
    std::string combination; // as sway names it: "Control+Mod1+F5"
    std::string tag;         // what its bindings' nop commands carry
};

struct HotKeyRegistry {
    std::vector<std::unique_ptr<SwayHotKey>> hotKeys;
    // Combinations unregistered inside a dispatch, unbound once it is over unless registered again.
    std::vector<std::string> pendingUnbinds;
    bool unbindScheduled = false;
    pid_t listeningIn = 0; // the process whose session's binding events come here (a child has its own)
    pid_t exitHookOwner = 0;
    unsigned serial = 0;
};

HotKeyRegistry& registry() {
    static auto* instance = new HotKeyRegistry;
    return *instance;
}

// Every process of the platform binds with its own prefix, so each takes only its own presses.
std::string tagPrefix() {
    return "macplatform-hotkey-" + std::to_string(getpid()) + "-";
}

std::string describe(const SwayHotKey& hotKey) {
    return x11::describeCarbonModifiers(hotKey.carbonModifiers) + hotKey.position.name + " (sway's " +
           hotKey.combination + ")";
}

void unbind(const std::string& combination) {
    Session* session = Session::shared();
    if (!session)
        return;
    std::string error;
    // Both go whatever the first answers: a binding the user removed meanwhile is simply not found.
    if (!session->runCommands("unbindsym --no-repeat " + combination + "; unbindsym --release " + combination,
                              &error))
        std::fprintf(stderr, "UnregisterEventHotKey: sway did not answer the unbinding of %s: %s\n",
                     combination.c_str(), error.c_str());
}

void unbindPending() {
    auto& state = registry();
    state.unbindScheduled = false;
    std::vector<std::string> pending = std::move(state.pendingUnbinds);
    state.pendingUnbinds.clear();
    for (const std::string& combination : pending)
        unbind(combination);
}

// Bindings outlive the process that made them; an exiting process takes its own away. A child that
// exits through exit() after a fork leaves its parent's, which it holds copies of.
void unbindAllAtExit() {
    auto& state = registry();
    std::string own = tagPrefix();
    for (const auto& hotKey : state.hotKeys)
        if (hotKey->tag.rfind(own, 0) == 0)
            unbind(hotKey->combination);
    state.hotKeys.clear();
    if (state.exitHookOwner == getpid())
        unbindPending();
}

void handleBinding(const std::string& command) {
    const std::string prefix = "nop " + tagPrefix();
    if (command.rfind(prefix, 0) != 0)
        return; // another process's binding, or the user's
    auto& hotKeys = registry().hotKeys;
    for (auto& hotKey : hotKeys) {
        if (command == "nop " + hotKey->tag + "-pressed") {
            // Bound without repeat: a held key presses once, but a press while the release binding
            // was not seen (the key released during a reload) still counts once.
            hotKey->down = true;
            deliverHotKeyEvent(*hotKey, kEventHotKeyPressed);
            return;
        }
        if (command == "nop " + hotKey->tag + "-released") {
            if (!hotKey->down)
                return;
            hotKey->down = false;
            deliverHotKeyEvent(*hotKey, kEventHotKeyReleased);
            return;
        }
    }
}

// The Carbon modifiers that decide whether two combinations are one.
uint32_t comparableModifiers(uint32_t carbonModifiers) {
    uint32_t result = carbonModifiers & (cmdKey | shiftKey | optionKey | controlKey);
    if (carbonModifiers & rightShiftKey)
        result |= shiftKey;
    if (carbonModifiers & rightOptionKey)
        result |= optionKey;
    if (carbonModifiers & rightControlKey)
        result |= controlKey;
    return result;
}

bool boundInConfiguration(const SwayHotKey& hotKey) {
    DesktopKeyBinding wanted{hotKey.position.virtualKeyCode, comparableModifiers(hotKey.carbonModifiers)};
    auto bindings = readSwayKeyBindings();
    return std::find(bindings.begin(), bindings.end(), wanted) != bindings.end();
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
    auto combination = swayCombination(virtualKeyCode, modifiers);
    if (!combination) {
        std::fprintf(stderr, "RegisterEventHotKey: the %s key has no name sway binds\n", position->name);
        return eventHotKeyInvalidErr;
    }
    Session* session = Session::shared();
    if (!session) {
        std::fprintf(stderr, "RegisterEventHotKey: sway's IPC cannot be reached; no hot keys\n");
        return eventInternalErr;
    }
    try {
        auto& state = registry();
        auto hotKey = std::make_unique<SwayHotKey>();
        hotKey->hotKeyID = hotKeyID;
        hotKey->target = target;
        hotKey->carbonModifiers = modifiers;
        hotKey->position = *position;
        hotKey->combination = *combination;
        hotKey->tag = tagPrefix() + std::to_string(++state.serial);

        bool duplicate = std::any_of(state.hotKeys.begin(), state.hotKeys.end(), [&](const auto& other) {
            return other->combination == hotKey->combination;
        });
        if (duplicate) {
            std::fprintf(stderr, "RegisterEventHotKey: %s is already registered by this process\n",
                         describe(*hotKey).c_str());
            return eventHotKeyExistsErr;
        }
        // sway would replace the user's binding without a word: never bind over it.
        if (boundInConfiguration(*hotKey)) {
            std::fprintf(stderr, "RegisterEventHotKey: %s is bound in sway's configuration\n",
                         describe(*hotKey).c_str());
            return eventHotKeyExistsErr;
        }
        if (state.listeningIn != getpid()) {
            session->setBindingListener(handleBinding);
            state.listeningIn = getpid();
            // A press will ask for the front application's selection: its maker must be known by then.
            session->primarySelection();
        }
        if (state.exitHookOwner != getpid()) {
            state.exitHookOwner = getpid();
            std::atexit(unbindAllAtExit);
        }
        // A combination a reload unregistered in this dispatch is still bound: the new binding replaces
        // it in one step, so no press falls between.
        std::erase(state.pendingUnbinds, hotKey->combination);

        std::string error;
        auto results = session->runCommands("bindsym --no-repeat " + hotKey->combination + " nop " +
                                                hotKey->tag + "-pressed; bindsym --release " +
                                                hotKey->combination + " nop " + hotKey->tag + "-released",
                                            &error);
        if (!results) {
            std::fprintf(stderr, "RegisterEventHotKey: sway did not answer the binding of %s: %s\n",
                         describe(*hotKey).c_str(), error.c_str());
            return eventInternalErr;
        }
        bool bound = results->size() == 2 && (*results)[0].success && (*results)[1].success;
        if (!bound) {
            std::string reason;
            for (const auto& result : *results)
                if (!result.success)
                    reason = result.error;
            std::fprintf(stderr, "RegisterEventHotKey: sway refused to bind %s: %s\n",
                         describe(*hotKey).c_str(), reason.c_str());
            unbind(hotKey->combination);
            return eventHotKeyInvalidErr;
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
    std::string combination = (*found)->combination;
    state.hotKeys.erase(found);
    // An application that reloads its hot keys unregisters and registers them again from one callback;
    // were the binding gone in between, a press at that moment would reach the focused window.
    if (!runloop::isDispatching()) {
        unbind(combination);
        return noErr;
    }
    state.pendingUnbinds.push_back(std::move(combination));
    if (!state.unbindScheduled) {
        state.unbindScheduled = true;
        runloop::performAfterDispatch(unbindPending);
    }
    return noErr;
}

} // namespace carbon::sway
