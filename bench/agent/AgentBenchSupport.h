// AgentBenchSupport.h - what the agent benchmarks share: a delegate with its fields opened up, the private
// display and home, key combinations.
#pragma once

#include "KeyvaneAgentDelegate.h"

#include <KeyvaneIdentifiers.h>
#include <ShortcutKeys.h>
#include <ShortcutList.h>
#include <ShortcutPrefs.h>
#include <TempHome.h>
#include <XvfbDisplay.h>

#include <Carbon/Events.h>
#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CoreFoundation.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace agentbench {

// The real delegate; benchmarks read its chains to check the work was done.
class BenchDelegate : public KeyvaneAgentDelegate {
  public:
    using KeyvaneAgentDelegate::mLoadedPluginChain;
    using KeyvaneAgentDelegate::mRegisteredShortcutChain;
    using KeyvaneAgentDelegate::mShortcutList;
};

// Walks the `next` links until null; a null chain gives 0.
inline size_t chainLength(const RegisteredShortcut* chain) {
    size_t length = 0;
    for (; chain; chain = chain->next)
        ++length;
    return length;
}

inline CFRetainPtr<CFStringRef> cfString(const std::string& text) {
    return adoptCF(CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8));
}

// Starts (once) the private X display the hot keys are grabbed on; the reason when it cannot.
inline std::string startDisplay() {
    // An empty string means the display is ready; otherwise the returned text is the reason to
    // skip. shared() hands back the same display to every caller.
    if (!testsupport::XvfbDisplay::xvfbInstalled())
        return "Xvfb is not installed";
    auto& display = testsupport::XvfbDisplay::shared();
    return display.ready() ? std::string() : display.failure();
}

// Points the test support at the bundles this build laid out, unless the caller already did.
inline void useBuildBundles() {
    // The last argument 0 keeps any value already in the environment.
    setenv("KEYVANE_BUNDLE_DIR", KEYVANE_BUNDLE_DIR, 0);
}

// `count` distinct combinations (up to 1120): 70 ordinary keys under each of the 16 sets of the four
// modifiers. Key code 0 (A) is left out, since the agent reads it as "no key".
inline std::vector<std::pair<SInt32, SInt32>> distinctCombinations(size_t count) {
    // 70 entries: 25 letters (every one but A), 10 digits, F1–F12, 4 arrows, 9 editing/navigation
    // keys and 10 punctuation keys; 70 × 16 modifier sets gives the 1120 ceiling.
    static const SInt32 keys[] = {kVK_ANSI_S,
                                  kVK_ANSI_D,
                                  kVK_ANSI_F,
                                  kVK_ANSI_H,
                                  kVK_ANSI_G,
                                  kVK_ANSI_Z,
                                  kVK_ANSI_X,
                                  kVK_ANSI_C,
                                  kVK_ANSI_V,
                                  kVK_ANSI_B,
                                  kVK_ANSI_Q,
                                  kVK_ANSI_W,
                                  kVK_ANSI_E,
                                  kVK_ANSI_R,
                                  kVK_ANSI_Y,
                                  kVK_ANSI_T,
                                  kVK_ANSI_O,
                                  kVK_ANSI_U,
                                  kVK_ANSI_I,
                                  kVK_ANSI_P,
                                  kVK_ANSI_L,
                                  kVK_ANSI_J,
                                  kVK_ANSI_K,
                                  kVK_ANSI_N,
                                  kVK_ANSI_M,
                                  kVK_ANSI_0,
                                  kVK_ANSI_1,
                                  kVK_ANSI_2,
                                  kVK_ANSI_3,
                                  kVK_ANSI_4,
                                  kVK_ANSI_5,
                                  kVK_ANSI_6,
                                  kVK_ANSI_7,
                                  kVK_ANSI_8,
                                  kVK_ANSI_9,
                                  kVK_F1,
                                  kVK_F2,
                                  kVK_F3,
                                  kVK_F4,
                                  kVK_F5,
                                  kVK_F6,
                                  kVK_F7,
                                  kVK_F8,
                                  kVK_F9,
                                  kVK_F10,
                                  kVK_F11,
                                  kVK_F12,
                                  kVK_LeftArrow,
                                  kVK_RightArrow,
                                  kVK_DownArrow,
                                  kVK_UpArrow,
                                  kVK_Return,
                                  kVK_Tab,
                                  kVK_Space,
                                  kVK_Escape,
                                  kVK_Delete,
                                  kVK_Home,
                                  kVK_End,
                                  kVK_PageUp,
                                  kVK_PageDown,
                                  kVK_ANSI_Minus,
                                  kVK_ANSI_Equal,
                                  kVK_ANSI_LeftBracket,
                                  kVK_ANSI_RightBracket,
                                  kVK_ANSI_Semicolon,
                                  kVK_ANSI_Quote,
                                  kVK_ANSI_Comma,
                                  kVK_ANSI_Period,
                                  kVK_ANSI_Slash,
                                  kVK_ANSI_Backslash};
    std::vector<std::pair<SInt32, SInt32>> combinations;
    // Bits 0–3 of `set` choose command, shift, option and control; set 0 has no modifiers. All 70
    // keys are used under one set before moving to the next. Example: count 1000 fills sets 0–13
    // (980 combinations) and takes the first 20 keys under set 14 (shift, option, control). A
    // count above 1120 yields only 1120, and 0 yields none.
    for (SInt32 set = 0; set < 16 && combinations.size() < count; ++set) {
        SInt32 modifiers = ((set & 1) ? cmdKey : 0) | ((set & 2) ? shiftKey : 0) |
                           ((set & 4) ? optionKey : 0) | ((set & 8) ? controlKey : 0);
        for (SInt32 key : keys) {
            // This stops the inner loop mid-set, and the outer condition then ends the whole loop.
            if (combinations.size() == count)
                break;
            combinations.emplace_back(key, modifiers);
        }
    }
    return combinations;
}

// Writes one shortcut per combination to the agent's preferences in the current home.
inline void saveShortcuts(const std::vector<std::pair<SInt32, SInt32>>& combinations) {
    CFRetainPtr<CFMutableArrayRef> list = adoptCF(CreateShortcutList());
    int n = 0;
    // Each pair unpacks as (key code, modifiers), but AddShortcut takes modifiers before key code,
    // which is why the order is swapped in the call.
    for (auto [keyCode, modifiers] : combinations) {
        std::string name = "Command " + std::to_string(n++);
        AddShortcut(list.get(), CFSTR("Bench.plugin"), CFSTR("/"), cfString(name).get(), CFSTR("k"),
                    modifiers, keyCode, false);
    }
    SaveShortcutsToPrefs(kKeyvaneIdentifier, kShortcutListKey, list.get());
    // Flushed here so that a delegate reloading afterwards reads this list from disk.
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);
}

} // namespace agentbench
