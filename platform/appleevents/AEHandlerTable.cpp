// AEHandlerTable.cpp - the installed Apple-event handlers, looked up by class and ID with wildcards.
#include "appleevents/AEInterprocess.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

// One installed handler and the reference constant handed back to it on each call. The table keys
// it by its (class, ID) pair, so installing the same pair again overwrites the earlier entry.
struct HandlerEntry {
    AEEventHandlerUPP handler;
    SRefCon refcon;
};

using HandlerKey = std::pair<AEEventClass, AEEventID>;
using HandlerMap = std::map<HandlerKey, HandlerEntry>;

// Handlers may be installed from any thread while the main thread dispatches.
std::mutex tableMutex;

// Application and system handlers live in two separate maps. Both are allocated once and never
// freed, so they stay usable during static destruction. Callers must hold tableMutex.
HandlerMap& tableFor(bool isSysHandler) {
    static auto* application = new HandlerMap; // live as long as the process, like the handlers
    static auto* system = new HandlerMap;
    return isSysHandler ? *system : *application;
}

// Keys are tried in a fixed order and the first one present wins: exact pair, class with any ID,
// any class with the ID, then both wildcards. With handlers for (X, wildcard) and (wildcard, Y),
// an event (X, Y) gets the (X, wildcard) one.
const HandlerEntry* lookUp(const HandlerMap& map, AEEventClass eventClass, AEEventID eventID) {
    const HandlerKey candidates[] = {{eventClass, eventID},
                                     {eventClass, typeWildCard},
                                     {typeWildCard, eventID},
                                     {typeWildCard, typeWildCard}};
    for (const HandlerKey& key : candidates) {
        auto found = map.find(key);
        if (found != map.end())
            return &found->second;
    }
    return nullptr;
}

} // namespace

namespace ae::ipc {

bool findHandler(AEEventClass eventClass, AEEventID eventID, AEEventHandlerUPP& handler, SRefCon& refcon) {
    std::lock_guard lock(tableMutex);
    // All application handlers are searched before any system one, wildcards included. So an
    // application's (wildcard, wildcard) handler hides even an exact system handler.
    for (bool isSysHandler : {false, true}) {
        if (const HandlerEntry* entry = lookUp(tableFor(isSysHandler), eventClass, eventID)) {
            handler = entry->handler;
            refcon = entry->refcon;
            return true;
        }
    }
    return false;
}

} // namespace ae::ipc

extern "C" {

// A UPP here is the procedure pointer itself, so creating and disposing one allocates nothing.
AEEventHandlerUPP NewAEEventHandlerUPP(AEEventHandlerProcPtr userRoutine) {
    return userRoutine;
}

void DisposeAEEventHandlerUPP(AEEventHandlerUPP) {}

OSErr InvokeAEEventHandlerUPP(const AppleEvent* theAppleEvent, AppleEvent* reply, SRefCon handlerRefcon,
                              AEEventHandlerUPP userUPP) {
    if (!userUPP)
        return paramErr;
    return userUPP(theAppleEvent, reply, handlerRefcon);
}

OSErr AEInstallEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerUPP handler,
                            SRefCon handlerRefcon, Boolean isSysHandler) {
    if (!handler)
        return paramErr;
    try {
        {
            std::lock_guard lock(tableMutex);
            // operator[] inserts or overwrites. An allocation failure throws, and the catch below
            // turns it into memFullErr.
            tableFor(isSysHandler)[{theAEEventClass, theAEEventID}] = HandlerEntry{handler, handlerRefcon};
        }
        // Runs on every install. The inner scope has already released tableMutex by this point.
        ae::ipc::startEventServer();
        return noErr;
    } catch (...) {
        return memFullErr;
    }
}

OSErr AERemoveEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerUPP handler,
                           Boolean isSysHandler) {
    std::lock_guard lock(tableMutex);
    HandlerMap& map = tableFor(isSysHandler);
    auto found = map.find({theAEEventClass, theAEEventID});
    // A null handler removes whatever is installed for the exact pair. A non-null one must match
    // the installed one. No wildcard lookup takes place.
    if (found == map.end() || (handler && found->second.handler != handler))
        return errAEHandlerNotFound;
    map.erase(found);
    return noErr;
}

OSErr AEGetEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerUPP* handler,
                        SRefCon* handlerRefcon, Boolean isSysHandler) {
    std::lock_guard lock(tableMutex);
    const HandlerMap& map = tableFor(isSysHandler);
    // Exact lookup, unlike findHandler. A wildcard handler answers only a query that itself uses
    // the wildcard values.
    auto found = map.find({theAEEventClass, theAEEventID});
    if (found == map.end())
        return errAEHandlerNotFound;
    if (handler)
        *handler = found->second.handler;
    if (handlerRefcon)
        *handlerRefcon = found->second.refcon;
    return noErr;
}

} // extern "C"
