// HotKeyRegistration.cpp - RegisterEventHotKey and UnregisterEventHotKey, served by the display system
// of the session.
#include "carbon/DisplaySession.h"
#include "carbon/EventObjects.h"
#include "carbon/HotKeyRef.h"

namespace carbon {

void deliverHotKeyEvent(const OpaqueEventHotKeyRef& hotKey, UInt32 kind) {
    EventHotKeyID hotKeyID = hotKey.hotKeyID;
    EventTargetRef target = hotKey.target;
    EventRef event = createHotKeyEvent(kind, hotKeyID);
    if (!event)
        return;
    // The handler may unregister this very hot key: nothing of it is touched from here on.
    SendEventToEventTarget(event, target);
    ReleaseEvent(event);
}

} // namespace carbon

extern "C" {

OSStatus RegisterEventHotKey(UInt32 inHotKeyCode, UInt32 inHotKeyModifiers, EventHotKeyID inHotKeyID,
                             EventTargetRef inTarget, OptionBits, EventHotKeyRef* outRef) {
    using namespace carbon;
    if (!inTarget || !outRef)
        return paramErr;
    *outRef = nullptr;
    if (displaySession() == DisplaySession::sway)
        return sway::registerHotKey(inHotKeyCode, inHotKeyModifiers, inHotKeyID, inTarget, outRef);
    if (displaySession() == DisplaySession::kwin)
        return kwin::registerHotKey(inHotKeyCode, inHotKeyModifiers, inHotKeyID, inTarget, outRef);
    return x11::registerHotKey(inHotKeyCode, inHotKeyModifiers, inHotKeyID, inTarget, outRef);
}

OSStatus UnregisterEventHotKey(EventHotKeyRef inHotKey) {
    using namespace carbon;
    if (!inHotKey)
        return paramErr;
    if (displaySession() == DisplaySession::sway)
        return sway::unregisterHotKey(inHotKey);
    if (displaySession() == DisplaySession::kwin)
        return kwin::unregisterHotKey(inHotKey);
    return x11::unregisterHotKey(inHotKey);
}

} // extern "C"
