// AgentEvents.cpp - the hot-key handler and the control port, the two ways the platform calls into the agent.
#include "AgentEvents.h"

#include "KeyvaneAgentDelegate.h"
#include "NSException.h"

#include <AppKit/NSLog.h>
#include <CoreFoundation/CFRetainPtr.h>

namespace {

// The port and its source live as long as the process; held here so they stay reachable.
CFMessagePortRef sListenerPort = nullptr;
CFRunLoopSourceRef sListenerSource = nullptr;

} // namespace

OSStatus ShortcutEventHandler(EventHandlerCallRef callRef, EventRef event, void* userData) {
    (void)callRef;
    (void)userData;
    if (GetEventClass(event) != kEventClassKeyboard || GetEventKind(event) != kEventHotKeyPressed)
        return eventNotHandledErr;

    EventHotKeyID hotKeyID = {0, 0};
    OSStatus status = GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, nullptr,
                                        sizeof hotKeyID, nullptr, &hotKeyID);
    if (status != noErr)
        return status;

    try {
        if (hotKeyID.signature == kShortcutHotKeySignature) {
            if (sKeyvaneAgentDelegate)
                sKeyvaneAgentDelegate->handleShortcutEvent(hotKeyID.id);
        } else if (hotKeyID.signature == kContextMenuHotKeySignature &&
                   hotKeyID.id == kContextMenuHotKeyNumber) {
            if (sKeyvaneAgentDelegate) {
                CFStringRef error = nullptr;
                sKeyvaneAgentDelegate->showContextualMenu(nullptr, nullptr, &error);
            }
        }
    } catch (const NSException& exception) {
        CFRetainPtr<CFStringRef> description = adoptCF(exception.copyDescription());
        NSLog(CFSTR("ShortcutEventHandler received exception: %@"), description.get());
    }
    // Passed on in every case, so any other handler sees the press too.
    return eventNotHandledErr;
}

OSStatus SetupShortcutEventHandler(void) {
    EventTypeSpec hotKeyPressed = {kEventClassKeyboard, kEventHotKeyPressed};
    return InstallEventHandler(GetApplicationEventTarget(), NewEventHandlerUPP(ShortcutEventHandler), 1,
                               &hotKeyPressed, nullptr, nullptr);
}

void InstallMessageListenerPort(void) {
    CFMessagePortContext context = {0, nullptr, nullptr, nullptr, nullptr};
    CFMessagePortRef port = CFMessagePortCreateLocal(kCFAllocatorDefault, kKeyvaneAgentPortName,
                                                     KeyvaneAgentListenerProc, &context, nullptr);
    if (!port)
        return;
    sListenerPort = port;
    CFRunLoopSourceRef source = CFMessagePortCreateRunLoopSource(kCFAllocatorDefault, port, 0);
    if (!source)
        return;
    sListenerSource = source;
    // Default mode only: a reload waits while a menu tracks.
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
}

CFDataRef KeyvaneAgentListenerProc(CFMessagePortRef local, SInt32 msgid, CFDataRef data, void* info) {
    (void)local;
    (void)data;
    (void)info;
    if (msgid != kKeyvaneAgentReloadMessage) {
        // Ignored, but said: a sender that gets the protocol wrong should be seen.
        NSLog(CFSTR("port \"%@\": ignored a message with unknown ID %d"), kKeyvaneAgentPortName,
              static_cast<int>(msgid));
        return nullptr;
    }
    if (sKeyvaneAgentDelegate)
        sKeyvaneAgentDelegate->reloadShortcuts();
    return nullptr;
}
