// EventObjects.h - the event and event-target objects behind the opaque Carbon event references (internal).
#pragma once

#include <Carbon/CarbonEvents.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct OpaqueEventRef {
    UInt32 eventClass = 0;
    UInt32 kind = 0;
    EventTime time = 0;
    EventAttributes attributes = 0;
    uint32_t retainCount = 1;
    struct Parameter {
        EventParamType type;
        std::vector<uint8_t> bytes;
    };
    std::map<EventParamName, Parameter> parameters;
};

// One installed handler; EventHandlerRef points at it while it is installed.
struct OpaqueEventHandlerRef {
    EventTargetRef target = nullptr;
    EventHandlerUPP procedure = nullptr;
    void* userData = nullptr;
    std::vector<EventTypeSpec> types;
    bool removed = false;

    bool takes(UInt32 eventClass, UInt32 kind) const;
};

struct OpaqueEventTargetRef {
    // Newest first. Shared so that a dispatch in progress keeps a handler alive that removes itself.
    std::vector<std::shared_ptr<OpaqueEventHandlerRef>> handlers;
};

namespace carbon {

// A new kEventClassKeyboard hot-key event (pressed or released) carrying the hot key's ID.
EventRef createHotKeyEvent(UInt32 kind, EventHotKeyID hotKeyID);

// Seconds on the monotonic clock.
EventTime monotonicSeconds();

} // namespace carbon
