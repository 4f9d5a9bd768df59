// FileDescriptor.cpp - CFFileDescriptor: one-shot read and write callbacks for a descriptor, from the run
// loop.
#include "runloop/DescriptorWatch.h"

#include "corefoundation/CFRuntime.h"

#include <CoreFoundation/CFFileDescriptor.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <unistd.h>

#include <cstdio>
#include <mutex>

// The object behind CFFileDescriptorRef: it holds the descriptor, the callout, a retained context
// and, once asked for, one descriptor source whose events mirror the enabled callback kinds; mutex
// guards valid, enabled and source.
struct __CFFileDescriptor final : cf::Object {
    __CFFileDescriptor(int fd, bool closeOnInvalidate, CFFileDescriptorCallBack callout,
                       const CFFileDescriptorContext* context)
        : fd(fd), closeOnInvalidate(closeOnInvalidate), callout(callout) {
        if (context) {
            this->context = *context;
            // info is replaced by what retain returns, and the destructor hands that value to
            // release.
            if (context->retain && context->info)
                this->context.info = context->retain(context->info);
        }
    }
    ~__CFFileDescriptor() override {
        invalidate();
        if (context.release && context.info)
            context.release(context.info);
    }

    CFTypeID typeID() const override { return cf::kFileDescriptorTypeID; }
    std::string describe() const override { return "<CFFileDescriptor " + std::to_string(fd) + ">"; }

    // Only the first call does anything. The source is taken out under the lock but invalidated
    // and released outside it, so no run-loop code runs while mutex is held.
    void invalidate() {
        CFRunLoopSourceRef oldSource;
        {
            std::lock_guard lock(mutex);
            if (!valid)
                return;
            valid = false;
            oldSource = std::exchange(source, nullptr);
        }
        if (oldSource) {
            CFRunLoopSourceInvalidate(oldSource);
            CFRelease(oldSource);
        }
        // The descriptor is closed once, and only when the object was created to own it.
        if (closeOnInvalidate)
            close(fd);
    }

    // The descriptor source's handler: each kind fires once, then waits to be enabled again.
    void handle(unsigned events) {
        CFOptionFlags fired = 0;
        {
            std::lock_guard lock(mutex);
            if (!valid)
                return;
            if (events & runloop::kDescriptorReadable)
                fired |= kCFFileDescriptorReadCallBack;
            if (events & runloop::kDescriptorWritable)
                fired |= kCFFileDescriptorWriteCallBack;
            // Keeps only kinds that were enabled and disables them, so each enable yields at most
            // one callback: with read and write enabled and the descriptor readable, fired is read
            // and write stays enabled.
            fired &= enabled;
            enabled &= ~fired;
            updateSourceEventsLocked();
        }
        // Called outside the lock so the callout can enable callbacks again; the retain keeps the
        // object alive if the callout releases the last reference.
        if (fired && callout) {
            CFRetainPtr<CFFileDescriptorRef> keep(this);
            callout(this, fired, context.info);
        }
    }

    void updateSourceEventsLocked() {
        // Until a source exists the mask lives only in enabled;
        // CFFileDescriptorCreateRunLoopSource applies it when it makes the source.
        if (!source)
            return;
        unsigned events = 0;
        if (enabled & kCFFileDescriptorReadCallBack)
            events |= runloop::kDescriptorReadable;
        if (enabled & kCFFileDescriptorWriteCallBack)
            events |= runloop::kDescriptorWritable;
        runloop::setDescriptorSourceEvents(source, events);
    }

    const int fd;
    const bool closeOnInvalidate;
    const CFFileDescriptorCallBack callout;
    CFFileDescriptorContext context{};
    std::mutex mutex;
    bool valid = true;
    CFOptionFlags enabled = 0;
    CFRunLoopSourceRef source = nullptr; // made on first request; holds no reference to this object
};

namespace {

// A wrong argument is reported on stderr and null is returned instead of using it.
__CFFileDescriptor* checkedDescriptor(CFFileDescriptorRef f, const char* function) {
    if (cf::isType(f, cf::kFileDescriptorTypeID))
        return f;
    std::fprintf(stderr, "%s: argument is not a file descriptor object\n", function);
    return nullptr;
}

} // namespace

extern "C" {

CFTypeID CFFileDescriptorGetTypeID(void) {
    return cf::kFileDescriptorTypeID;
}

CFFileDescriptorRef CFFileDescriptorCreate(CFAllocatorRef, CFFileDescriptorNativeDescriptor fd,
                                           Boolean closeOnInvalidate, CFFileDescriptorCallBack callout,
                                           const CFFileDescriptorContext* context) {
    // A negative descriptor is refused; the allocator argument is ignored.
    if (fd < 0) {
        std::fprintf(stderr, "CFFileDescriptorCreate: negative descriptor\n");
        return nullptr;
    }
    return new __CFFileDescriptor(fd, closeOnInvalidate, callout, context);
}

CFFileDescriptorNativeDescriptor CFFileDescriptorGetNativeDescriptor(CFFileDescriptorRef f) {
    __CFFileDescriptor* checked = checkedDescriptor(f, "CFFileDescriptorGetNativeDescriptor");
    if (!checked)
        return -1;
    std::lock_guard lock(checked->mutex);
    // After invalidation the descriptor reads as -1 even though fd keeps its value.
    return checked->valid ? checked->fd : -1;
}

void CFFileDescriptorGetContext(CFFileDescriptorRef f, CFFileDescriptorContext* context) {
    __CFFileDescriptor* checked = checkedDescriptor(f, "CFFileDescriptorGetContext");
    if (checked && context)
        *context = checked->context;
}

void CFFileDescriptorEnableCallBacks(CFFileDescriptorRef f, CFOptionFlags callBackTypes) {
    __CFFileDescriptor* checked = checkedDescriptor(f, "CFFileDescriptorEnableCallBacks");
    if (!checked)
        return;
    std::lock_guard lock(checked->mutex);
    if (!checked->valid)
        return;
    // Only the read and write bits are kept, and enabling is ignored once the object is invalid.
    checked->enabled |= callBackTypes & (kCFFileDescriptorReadCallBack | kCFFileDescriptorWriteCallBack);
    checked->updateSourceEventsLocked();
}

void CFFileDescriptorDisableCallBacks(CFFileDescriptorRef f, CFOptionFlags callBackTypes) {
    __CFFileDescriptor* checked = checkedDescriptor(f, "CFFileDescriptorDisableCallBacks");
    if (!checked)
        return;
    std::lock_guard lock(checked->mutex);
    // No validity check is needed: after invalidation source is null, so this only changes
    // enabled.
    checked->enabled &= ~callBackTypes;
    checked->updateSourceEventsLocked();
}

void CFFileDescriptorInvalidate(CFFileDescriptorRef f) {
    if (__CFFileDescriptor* checked = checkedDescriptor(f, "CFFileDescriptorInvalidate"))
        checked->invalidate();
}

Boolean CFFileDescriptorIsValid(CFFileDescriptorRef f) {
    __CFFileDescriptor* checked = checkedDescriptor(f, "CFFileDescriptorIsValid");
    if (!checked)
        return false;
    std::lock_guard lock(checked->mutex);
    return checked->valid;
}

CFRunLoopSourceRef CFFileDescriptorCreateRunLoopSource(CFAllocatorRef, CFFileDescriptorRef f, CFIndex order) {
    __CFFileDescriptor* checked = checkedDescriptor(f, "CFFileDescriptorCreateRunLoopSource");
    if (!checked)
        return nullptr;
    std::lock_guard lock(checked->mutex);
    if (!checked->valid)
        return nullptr;
    // One source per object: later calls return the same source with another retain, and the order
    // given on the first call stays.
    if (!checked->source) {
        // The source reaches the object by a plain pointer: it is invalidated before the object goes.
        checked->source = runloop::createDescriptorSource(
            checked->fd, 0, order, [checked](unsigned events) { checked->handle(events); });
        // The source starts with no events and takes the current enabled mask here, so callbacks
        // enabled before it existed take effect.
        checked->updateSourceEventsLocked();
    }
    CFRetain(checked->source);
    return checked->source;
}

} // extern "C"
