// RunLoopSource.cpp - version-0 run-loop sources, and adding sources and timers to run loops.
#include "runloop/RunLoopObject.h"
#include "runloop/RunLoopSourceObject.h"
#include "runloop/RunLoopTimerObject.h"

#include <algorithm>
#include <cstdio>

// Records the loop before calling the subclass hook, and calls the hook outside the lock:
// `std::mutex` is not recursive, so a hook that reached `wakeLoops` or `invalidate` would deadlock
// on `m_loopsMutex` if it were still held. A loop that holds the source in two modes is pushed
// twice.
void __CFRunLoopSource::scheduled(CFRunLoopRef loop, CFStringRef mode) {
    {
        std::lock_guard lock(m_loopsMutex);
        m_loops.push_back(loop);
    }
    didSchedule(loop, mode);
}

// Erases only the first matching entry, so a source still in another mode of the same loop keeps
// that loop in `m_loops`.
void __CFRunLoopSource::cancelled(CFRunLoopRef loop, CFStringRef mode) {
    {
        std::lock_guard lock(m_loopsMutex);
        auto found = std::find(m_loops.begin(), m_loops.end(), loop);
        if (found != m_loops.end())
            m_loops.erase(found);
    }
    didCancel(loop, mode);
}

void __CFRunLoopSource::invalidate() {
    // The exchange lets only the first call go on; later or concurrent calls return at once.
    if (valid.exchange(false) == false)
        return;
    // The loops retain the item's object, so dropping it from its last loop could free it
    // mid-loop; this reference keeps it alive until `didInvalidate` has run.
    CFRetainPtr<CFTypeRef> keep = cfObject();
    // The lock is dropped around `removeEverywhere` because that call may come back into
    // `cancelled`, which takes the same mutex.
    for (;;) {
        CFRunLoopRef loop = nullptr;
        {
            std::lock_guard lock(m_loopsMutex);
            if (m_loops.empty())
                break;
            loop = m_loops.front();
        }
        loop->removeEverywhere(this);
        std::lock_guard lock(m_loopsMutex);
        // `std::erase` drops every entry left for this loop, so each loop is visited once even if
        // `cancelled` removed fewer entries than there were modes.
        std::erase(m_loops, loop);
    }
    didInvalidate();
}

// Copies the list under the lock and wakes outside it; a loop listed for two modes is woken twice.
void __CFRunLoopSource::wakeLoops() {
    std::vector<CFRunLoopRef> loops;
    {
        std::lock_guard lock(m_loopsMutex);
        loops = m_loops;
    }
    for (CFRunLoopRef loop : loops)
        loop->wakeUp();
}

namespace {

// A source its owner signals; the loop then calls perform once.
struct Version0Source final : __CFRunLoopSource {
    // Keeps the pointer that `retain` returns in place of the caller's `info`; the destructor
    // gives it back through `release`, and a null `info` is neither retained nor released.
    Version0Source(CFIndex order, const CFRunLoopSourceContext& context)
        : __CFRunLoopSource(order), context(context) {
        if (context.retain && context.info)
            this->context.info = const_cast<void*>(context.retain(context.info));
    }
    ~Version0Source() override {
        if (context.release && context.info)
            context.release(context.info);
    }

    std::string describe() const override { return "<CFRunLoopSource version 0>"; }
    // Two version-0 sources are equal when order and `perform` match and the user's `equal`
    // accepts both infos, or, without `equal`, when the info pointers are the same.
    bool equals(const cf::Object& other) const override {
        auto& source = static_cast<const __CFRunLoopSource&>(other);
        auto* version0 = dynamic_cast<const Version0Source*>(&source);
        if (!version0 || version0->order != order || version0->context.perform != context.perform)
            return false;
        if (context.equal)
            return context.equal(context.info, version0->context.info);
        return context.info == version0->context.info;
    }
    // Without a user `hash`, the info pointer is the hash, which agrees with the pointer
    // comparison in `equals`.
    CFHashCode hash() const override {
        return context.hash ? context.hash(context.info) : reinterpret_cast<CFHashCode>(context.info);
    }

    bool pending() const override { return signalled.load(); }
    // The flag is cleared before `perform` runs, so a signal that arrives during `perform` stays
    // set for a later pass. A source invalidated after its signal drops the signal and reports
    // nothing handled.
    bool fire(CFRunLoopRef, const std::vector<runloop::PollResult>&) override {
        if (!signalled.exchange(false) || !isValid())
            return false;
        if (context.perform)
            context.perform(context.info);
        return true;
    }
    // `mode` may be `kCFRunLoopCommonModes` itself rather than one of the modes it stands for.
    void didSchedule(CFRunLoopRef loop, CFStringRef mode) override {
        if (context.schedule)
            context.schedule(context.info, loop, mode);
    }
    void didCancel(CFRunLoopRef loop, CFStringRef mode) override {
        if (context.cancel)
            context.cancel(context.info, loop, mode);
    }

    CFRunLoopSourceContext context;
    std::atomic<bool> signalled{false};
};

// `CFRunLoopSourceRef` already points to `__CFRunLoopSource`, so a passing type check returns the
// argument unchanged; a failure is logged and yields null.
__CFRunLoopSource* checkedSource(CFRunLoopSourceRef source, const char* function) {
    if (cf::isType(source, cf::kRunLoopSourceTypeID))
        return source;
    std::fprintf(stderr, "%s: argument is not a run-loop source\n", function);
    return nullptr;
}

__CFRunLoopTimer* checkedTimer(CFRunLoopTimerRef timer, const char* function) {
    if (cf::isType(timer, cf::kRunLoopTimerTypeID))
        return timer;
    std::fprintf(stderr, "%s: argument is not a run-loop timer\n", function);
    return nullptr;
}

// Rejects a non-loop, a null mode, and a mode whose UTF-8 name comes out empty.
bool checkLoopAndMode(CFRunLoopRef loop, CFStringRef mode, const char* function) {
    if (!cf::isType(loop, cf::kRunLoopTypeID)) {
        std::fprintf(stderr, "%s: argument is not a run loop\n", function);
        return false;
    }
    if (!mode || runloop::modeName(mode).empty()) {
        std::fprintf(stderr, "%s: no mode\n", function);
        return false;
    }
    return true;
}

} // namespace

extern "C" {

CFTypeID CFRunLoopSourceGetTypeID(void) {
    return cf::kRunLoopSourceTypeID;
}

// The allocator is ignored. A null context or any version other than 0 yields null.
CFRunLoopSourceRef CFRunLoopSourceCreate(CFAllocatorRef, CFIndex order, CFRunLoopSourceContext* context) {
    if (!context || context->version != 0) {
        std::fprintf(stderr, "CFRunLoopSourceCreate: only version 0 contexts are supported\n");
        return nullptr;
    }
    return new Version0Source(order, *context);
}

CFIndex CFRunLoopSourceGetOrder(CFRunLoopSourceRef source) {
    __CFRunLoopSource* checked = checkedSource(source, "CFRunLoopSourceGetOrder");
    return checked ? checked->order : 0;
}

// Copies the stored context, whose `info` is the retained pointer; the copy is not retained again.
void CFRunLoopSourceGetContext(CFRunLoopSourceRef source, CFRunLoopSourceContext* context) {
    auto* version0 = dynamic_cast<Version0Source*>(checkedSource(source, "CFRunLoopSourceGetContext"));
    if (version0 && context)
        *context = version0->context;
}

// The flag is set before the wake-up, so a loop that wakes sees the signal. Signals to an invalid
// source are dropped.
void CFRunLoopSourceSignal(CFRunLoopSourceRef source) {
    auto* version0 = dynamic_cast<Version0Source*>(checkedSource(source, "CFRunLoopSourceSignal"));
    if (!version0 || !version0->isValid())
        return;
    version0->signalled = true;
    version0->wakeLoops();
}

void CFRunLoopSourceInvalidate(CFRunLoopSourceRef source) {
    if (__CFRunLoopSource* checked = checkedSource(source, "CFRunLoopSourceInvalidate"))
        checked->invalidate();
}

Boolean CFRunLoopSourceIsValid(CFRunLoopSourceRef source) {
    __CFRunLoopSource* checked = checkedSource(source, "CFRunLoopSourceIsValid");
    return checked && checked->isValid();
}

// Adding an invalidated source is silently ignored.
void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
    __CFRunLoopSource* checked = checkedSource(source, "CFRunLoopAddSource");
    if (!checked || !checkLoopAndMode(rl, mode, "CFRunLoopAddSource") || !checked->isValid())
        return;
    rl->add(checked, runloop::modeName(mode));
}

void CFRunLoopRemoveSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
    __CFRunLoopSource* checked = checkedSource(source, "CFRunLoopRemoveSource");
    if (checked && checkLoopAndMode(rl, mode, "CFRunLoopRemoveSource"))
        rl->remove(checked, runloop::modeName(mode));
}

Boolean CFRunLoopContainsSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
    __CFRunLoopSource* checked = checkedSource(source, "CFRunLoopContainsSource");
    return checked && checkLoopAndMode(rl, mode, "CFRunLoopContainsSource") &&
           rl->contains(checked, runloop::modeName(mode));
}

// A timer may sit in several modes of one loop but in only one loop; `attachTo` refuses a second
// loop.
void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
    __CFRunLoopTimer* checked = checkedTimer(timer, "CFRunLoopAddTimer");
    if (!checked || !checkLoopAndMode(rl, mode, "CFRunLoopAddTimer") || !checked->isValid())
        return;
    if (!checked->attachTo(rl)) {
        std::fprintf(stderr, "CFRunLoopAddTimer: the timer already belongs to another run loop\n");
        return;
    }
    rl->add(checked, runloop::modeName(mode));
}

void CFRunLoopRemoveTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
    __CFRunLoopTimer* checked = checkedTimer(timer, "CFRunLoopRemoveTimer");
    if (checked && checkLoopAndMode(rl, mode, "CFRunLoopRemoveTimer"))
        rl->remove(checked, runloop::modeName(mode));
}

Boolean CFRunLoopContainsTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
    __CFRunLoopTimer* checked = checkedTimer(timer, "CFRunLoopContainsTimer");
    return checked && checkLoopAndMode(rl, mode, "CFRunLoopContainsTimer") &&
           rl->contains(checked, runloop::modeName(mode));
}

} // extern "C"
