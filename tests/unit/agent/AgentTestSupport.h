// AgentTestSupport.h - a delegate whose fields and actions tests can see, and small CF helpers.
#pragma once

#include "KeyvaneAgentDelegate.h"

#include <CoreFoundation/CoreFoundation.h>

#include <string>
#include <vector>

namespace agenttest {

// The real delegate, with its fields opened up and its two dispatch targets recorded instead of run.
class ObservedDelegate : public KeyvaneAgentDelegate {
  public:
    using KeyvaneAgentDelegate::mAliasContexProviders;
    using KeyvaneAgentDelegate::mContexMenuShortcutRef;
    using KeyvaneAgentDelegate::mLoadedPluginChain;
    using KeyvaneAgentDelegate::mRegisteredShortcutChain;
    using KeyvaneAgentDelegate::mShortcutList;
    using KeyvaneAgentDelegate::mTextContexProviders;

    // Records the hot-key number instead of dispatching it, then calls the throw hook if one is
    // set, so that tests can make dispatch fail.
    void handleShortcutEvent(UInt32 hotKeyNumber) override {
        calls.push_back("shortcut " + std::to_string(hotKeyNumber));
        if (throwOnDispatch)
            throwOnDispatch();
    }
    void showContextualMenu(NSPasteboard* pasteboard, CFStringRef userData, CFStringRef* error) override {
        // Adds " with arguments" when a pasteboard or user data is passed, or when the error
        // pointer is null or already set; a bare "menu" therefore means null arguments and a clean
        // error slot.
        calls.push_back(std::string("menu") +
                        (pasteboard || userData || !error || *error ? " with arguments" : ""));
        if (throwOnDispatch)
            throwOnDispatch();
    }

    std::vector<std::string> calls;
    void (*throwOnDispatch)() = nullptr;
};

// Counts nodes by following next until null; an empty chain gives 0.
inline size_t chainLength(const RegisteredShortcut* chain) {
    size_t length = 0;
    for (; chain; chain = chain->next)
        ++length;
    return length;
}

inline CFRetainPtr<CFStringRef> cfString(const std::string& text) {
    return adoptCF(CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8));
}

// Conversion uses a 1024-byte buffer, so longer text, or text that cannot be encoded, yields
// "<unconvertible>".
inline std::string utf8(CFStringRef string) {
    if (!string)
        return "<null>";
    char buffer[1024];
    if (!CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8))
        return "<unconvertible>";
    return buffer;
}

} // namespace agenttest
