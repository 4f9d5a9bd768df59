// EventTargets.cpp - event targets, handler installation and the newest-first dispatch of events.
#include "carbon/EventObjects.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <set>

// What a handler is given as its call reference: the handlers that may still run after it.
struct OpaqueEventHandlerCallRef {
    const std::vector<std::shared_ptr<OpaqueEventHandlerRef>>* chain;
    size_t current;
};

bool OpaqueEventHandlerRef::takes(UInt32 eventClass, UInt32 kind) const {
    return std::any_of(types.begin(), types.end(), [&](const EventTypeSpec& entry) {
        return entry.eventClass == eventClass && entry.eventKind == kind;
    });
}

namespace {

OpaqueEventTargetRef& applicationTarget() {
    // Never destroyed: handlers may be removed by static destructors of other modules.
    static auto* target = new OpaqueEventTargetRef;
    return *target;
}

// Every installed handler, so that a stale or foreign reference is refused rather than followed.
std::set<EventHandlerRef>& installedHandlers() {
    static auto* handlers = new std::set<EventHandlerRef>;
    return *handlers;
}

// Calls the handlers of the chain after position `from` that take the event, until one handles it.
OSStatus dispatchFrom(const std::vector<std::shared_ptr<OpaqueEventHandlerRef>>& chain, size_t from,
                      EventRef event) {
    for (size_t i = from; i < chain.size(); ++i) {
        const auto& handler = chain[i];
        if (handler->removed || !handler->takes(event->eventClass, event->kind))
            continue;
        OpaqueEventHandlerCallRef callRef{&chain, i};
        OSStatus status = eventNotHandledErr;
        try {
            status = handler->procedure(&callRef, event, handler->userData);
        } catch (const std::exception& exception) {
            std::fprintf(stderr, "SendEventToEventTarget: an event handler threw: %s\n", exception.what());
            return eventInternalErr;
        } catch (...) {
            std::fprintf(stderr, "SendEventToEventTarget: an event handler threw an unknown exception\n");
            return eventInternalErr;
        }
        if (status != eventNotHandledErr)
            return status;
    }
    return eventNotHandledErr;
}

} // namespace

extern "C" {

EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr userRoutine) {
    return userRoutine;
}

void DisposeEventHandlerUPP(EventHandlerUPP) {}

OSStatus InvokeEventHandlerUPP(EventHandlerCallRef inHandlerCallRef, EventRef inEvent, void* inUserData,
                               EventHandlerUPP userUPP) {
    return userUPP ? userUPP(inHandlerCallRef, inEvent, inUserData) : paramErr;
}

EventTargetRef GetApplicationEventTarget(void) {
    return &applicationTarget();
}

OSStatus InstallEventHandler(EventTargetRef inTarget, EventHandlerUPP inHandler, ItemCount inNumTypes,
                             const EventTypeSpec* inList, void* inUserData, EventHandlerRef* outRef) {
    if (!inTarget || !inHandler || (!inList && inNumTypes != 0))
        return paramErr;
    try {
        auto handler = std::make_shared<OpaqueEventHandlerRef>();
        handler->target = inTarget;
        handler->procedure = inHandler;
        handler->userData = inUserData;
        if (inNumTypes)
            handler->types.assign(inList, inList + inNumTypes);
        installedHandlers().insert(handler.get());
        inTarget->handlers.insert(inTarget->handlers.begin(), handler);
        if (outRef)
            *outRef = handler.get();
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    return noErr;
}

OSStatus RemoveEventHandler(EventHandlerRef inHandlerRef) {
    if (!inHandlerRef)
        return paramErr;
    if (installedHandlers().erase(inHandlerRef) == 0)
        return paramErr;
    auto& handlers = inHandlerRef->target->handlers;
    auto found = std::find_if(handlers.begin(), handlers.end(),
                              [&](const auto& handler) { return handler.get() == inHandlerRef; });
    if (found == handlers.end())
        return paramErr;
    (*found)->removed = true;
    handlers.erase(found);
    return noErr;
}

OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget) {
    if (!inEvent || !inTarget)
        return paramErr;
    // A copy, so that handlers may install or remove handlers while the event is under way.
    std::vector<std::shared_ptr<OpaqueEventHandlerRef>> chain;
    try {
        chain = inTarget->handlers;
    } catch (const std::bad_alloc&) {
        return memFullErr;
    }
    RetainEvent(inEvent);
    OSStatus status = dispatchFrom(chain, 0, inEvent);
    ReleaseEvent(inEvent);
    return status;
}

OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent) {
    if (!inCallRef || !inEvent)
        return paramErr;
    return dispatchFrom(*inCallRef->chain, inCallRef->current + 1, inEvent);
}

} // extern "C"
