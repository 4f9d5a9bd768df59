// EventObjects.cpp - Carbon events: creation, reference counting, class and kind, typed parameters.
#include "carbon/EventObjects.h"

#include <MacTypes.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

namespace carbon {

// CLOCK_MONOTONIC as seconds: 12 s and 500000000 ns give 12.5.
EventTime monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Returns nullptr when creation fails. Otherwise the hot-key ID's bytes are stored as the
// direct-object parameter with type typeEventHotKeyID.
EventRef createHotKeyEvent(UInt32 kind, EventHotKeyID hotKeyID) {
    EventRef event = nullptr;
    if (CreateEvent(nullptr, kEventClassKeyboard, kind, monotonicSeconds(), kEventAttributeNone, &event) !=
        noErr)
        return nullptr;
    SetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, sizeof hotKeyID, &hotKeyID);
    return event;
}

} // namespace carbon

extern "C" {

// The allocator argument is ignored, and a zero inWhen is replaced by the current monotonic time.
OSStatus CreateEvent(CFAllocatorRef, UInt32 inClassID, UInt32 inKind, EventTime inWhen,
                     EventAttributes inAttributes, EventRef* outEvent) {
    if (!outEvent)
        return paramErr;
    auto* event = new (std::nothrow) OpaqueEventRef;
    if (!event)
        return memFullErr;
    event->eventClass = inClassID;
    event->kind = inKind;
    event->time = inWhen != 0 ? inWhen : carbon::monotonicSeconds();
    event->attributes = inAttributes;
    *outEvent = event;
    return noErr;
}

EventRef RetainEvent(EventRef inEvent) {
    if (inEvent)
        ++inEvent->retainCount;
    return inEvent;
}

void ReleaseEvent(EventRef inEvent) {
    // The event is deleted when its count drops to zero; a null event is ignored.
    if (inEvent && --inEvent->retainCount == 0)
        delete inEvent;
}

// These getters return 0 for a null event instead of failing.
UInt32 GetEventRetainCount(EventRef inEvent) {
    return inEvent ? inEvent->retainCount : 0;
}

UInt32 GetEventClass(EventRef inEvent) {
    return inEvent ? inEvent->eventClass : 0;
}

UInt32 GetEventKind(EventRef inEvent) {
    return inEvent ? inEvent->kind : 0;
}

EventTime GetEventTime(EventRef inEvent) {
    return inEvent ? inEvent->time : 0;
}

EventTime GetCurrentEventTime(void) {
    return carbon::monotonicSeconds();
}

OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType, ByteCount inSize,
                           const void* inDataPtr) {
    if (!inEvent || (!inDataPtr && inSize != 0))
        return paramErr;
    try {
        const auto* bytes = static_cast<const uint8_t*>(inDataPtr);
        // The data is copied, so the caller's buffer need not outlive the call. Setting a name
        // again replaces its earlier type and bytes, and a null pointer with size 0 stores an
        // empty value.
        inEvent->parameters[inName] = {inType, std::vector<uint8_t>(bytes, bytes + inSize)};
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    return noErr;
}

OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                           EventParamType* outActualType, ByteCount inBufferSize, ByteCount* outActualSize,
                           void* outData) {
    if (!inEvent)
        return paramErr;
    auto found = inEvent->parameters.find(inName);
    if (found == inEvent->parameters.end())
        return eventParameterNotFoundErr;
    const auto& parameter = found->second;
    // There is no coercion: the stored type must equal the desired one unless kEventParamTypeAny
    // is asked for.
    if (inDesiredType != kEventParamTypeAny && inDesiredType != parameter.type)
        return errAECoercionFail;
    if (outActualType)
        *outActualType = parameter.type;
    // The full stored size is reported even when the buffer is smaller, so a caller can tell that
    // the copy below was cut short.
    if (outActualSize)
        *outActualSize = parameter.bytes.size();
    if (outData && inBufferSize > 0 && !parameter.bytes.empty())
        std::memcpy(outData, parameter.bytes.data(), std::min<size_t>(inBufferSize, parameter.bytes.size()));
    return noErr;
}

} // extern "C"
