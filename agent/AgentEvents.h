// AgentEvents.h - the agent's plain callbacks: the hot-key handler and the control port.
#pragma once

#include <Carbon/CarbonEvents.h>
#include <CoreFoundation/CFMessagePort.h>

// The agent's control port; message ID 1 asks it to reload its shortcuts.
#define kKeyvaneAgentPortName CFSTR("QuenwickKeyvaneAgent32Port")
enum { kKeyvaneAgentReloadMessage = 1 };

// Hot-key IDs: "QwSc" with the shortcut's index, "QwCx" with 13 for the contextual-menu pop-up.
enum {
    kShortcutHotKeySignature = 'QwSc',
    kContextMenuHotKeySignature = 'QwCx',
    kContextMenuHotKeyNumber = 13
};

// Dispatches a hot-key press to the delegate; always eventNotHandledErr unless the hot-key ID cannot
// be read, so the event goes on to any other handler.
OSStatus ShortcutEventHandler(EventHandlerCallRef callRef, EventRef event, void* userData);
// Installs ShortcutEventHandler on the application target for hot-key presses.
OSStatus SetupShortcutEventHandler(void);
// Opens the control port and serves it from the current run loop in the default mode. Does nothing
// when the port cannot be made (another agent holds the name).
void InstallMessageListenerPort(void);
// Message ID 1 reloads the shortcuts; any other ID and any data are ignored. Never replies with data.
CFDataRef KeyvaneAgentListenerProc(CFMessagePortRef local, SInt32 msgid, CFDataRef data, void* info);
