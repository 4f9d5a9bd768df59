// ServicesEntry.cpp - the agent as services provider: the messages of its Info.plist's NSServices entries.
#include "KeyvaneAgentDelegate.h"

bool KeyvaneAgentDelegate::performServiceMessage(CFStringRef message, NSPasteboard* pasteboard,
                                                 CFStringRef userData, CFStringRef* error) {
    if (!message || CFStringCompare(message, CFSTR("showContextualMenu"), 0) != kCFCompareEqualTo)
        return false;
    showContextualMenu(pasteboard, userData, error);
    return true;
}
