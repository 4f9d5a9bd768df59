// RunLoop.cpp - run loops on GLib main contexts: one per thread, modes, running and stopping.
#include "runloop/RunLoopObject.h"

#include "corefoundation/CFInternal.h"
#include "corefoundation/PreferencesStore.h"
#include "runloop/FolderWatch.h"
#include "runloop/GatedSource.h"

#include <CoreFoundation/CFString.h>

#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace runloop {

const char* const kDefaultModeName = "kCFRunLoopDefaultMode";
const char* const kCommonModesName = "kCFRunLoopCommonModes";
const char* const kEventTrackingModeName = "NSEventTrackingRunLoopMode";

// A null mode becomes the empty string, which add and runInMode reject.
std::string modeName(CFStringRef mode) {
    return mode ? cf::utf8(mode) : std::string();
}

namespace {

// Guards registry(), which threads reach from loopForContext and from ThreadContext's destructor.
std::mutex registryMutex;
// Maps each GLib context to its single run loop, created on first request in loopForContext.
std::map<GMainContext*, __CFRunLoop*>& registry() {
    static auto* loops = new std::map<GMainContext*, __CFRunLoop*>; // lives as long as the process
    return *loops;
}

// On Linux the thread id equals the process id only on the process's initial thread.
bool isMainThread() {
    return syscall(SYS_gettid) == getpid();
}

// A thread without a context of its own gets one, made its thread default so that GLib sources
// added on the thread land in the same loop; it goes away with the thread.
struct ThreadContext {
    GMainContext* context = nullptr;
    // Removes the loop from the registry under the lock but releases it outside the lock. The
    // loop's destructor calls removeEverywhere and item callbacks, so this order keeps those out
    // of the critical section.
    ~ThreadContext() {
        if (!context)
            return;
        CFRunLoopRef loop = nullptr;
        {
            std::lock_guard lock(registryMutex);
            auto found = registry().find(context);
            if (found != registry().end()) {
                loop = found->second;
                registry().erase(found);
            }
        }
        g_main_context_pop_thread_default(context);
        if (loop)
            CFRelease(loop);
        g_main_context_unref(context);
    }
};
// Destroyed at thread exit, which tears down that thread's loop and context.
thread_local ThreadContext threadContext;

// An already pushed thread-default context wins; otherwise the main thread uses GLib's global
// default and any other thread lazily gets its own new context.
GMainContext* currentThreadContext() {
    if (GMainContext* context = g_main_context_get_thread_default())
        return context;
    if (isMainThread())
        return g_main_context_default();
    if (!threadContext.context) {
        threadContext.context = g_main_context_new();
        g_main_context_push_thread_default(threadContext.context);
    }
    return threadContext.context;
}

// Wakes the loop once at the end of a timed run; only a clock, it fires nothing.
gboolean deadlineDispatch(GSource* source, GSourceFunc, gpointer) {
    // Clearing the ready time makes this source fire once; it stays attached until runInMode
    // destroys it.
    g_source_set_ready_time(source, -1);
    return G_SOURCE_CONTINUE;
}
} // namespace

// Only dispatch is given: the ready time set with g_source_set_ready_time is what wakes the
// context.
GSourceFuncs deadlineFuncs = {nullptr, nullptr, deadlineDispatch, nullptr, nullptr, nullptr};

// Null means the calling thread's context. Lookup and creation happen under one lock, so two
// threads asking for the same context get the same loop.
CFRunLoopRef loopForContext(GMainContext* context) {
    if (!context)
        context = currentThreadContext();
    std::lock_guard lock(registryMutex);
    auto& loops = registry();
    auto found = loops.find(context);
    if (found != loops.end())
        return found->second;
    auto* loop = new __CFRunLoop(context, context == g_main_context_default());
    loops[context] = loop;
    // With a main loop, preferences read from a folder it watches are not looked at again while
    // nothing changes there.
    if (context == g_main_context_default())
        cf::prefs::PreferencesStore::shared().setFolderChangeCount(FolderWatch::currentChangesOf);
    return loop;
}

} // namespace runloop

using runloop::kCommonModesName;
using runloop::kDefaultModeName;

// Takes its own reference to the context, released in the destructor. The default and
// event-tracking modes start out as common modes.
__CFRunLoop::__CFRunLoop(GMainContext* context, bool isMain)
    : m_context(g_main_context_ref(context)), m_isMain(isMain) {
    m_commonModes.insert(kDefaultModeName);
    m_commonModes.insert(runloop::kEventTrackingModeName);
}

// Items are copied under the lock and removed without it, because remove takes m_mutex itself and
// calls the items' cancelled callbacks.
__CFRunLoop::~__CFRunLoop() {
    // A thread's loop goes with its thread: its items are told, so none keeps a pointer to it.
    std::vector<runloop::Schedulable*> items;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [item, registration] : m_items)
            items.push_back(item);
    }
    for (runloop::Schedulable* item : items)
        removeEverywhere(item);
    g_main_context_unref(m_context);
}

std::string __CFRunLoop::describe() const {
    return std::string("<CFRunLoop") + (m_isMain ? " main" : "") + " mode " + currentMode() + ">";
}

// An item scheduled in kCommonModes is active in every mode later added with addCommonMode,
// without being re-added.
bool __CFRunLoop::isActiveIn(const Registration& registration, const std::string& mode) const {
    return registration.modes.count(mode) || (registration.common && m_commonModes.count(mode));
}

// The first add of an item retains its CF object and creates its GLib gated source. The scheduled
// callback runs only when the mode is newly added, and outside the lock.
void __CFRunLoop::add(runloop::Schedulable* item, const std::string& mode) {
    if (mode.empty())
        return;
    bool added = false;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_items.find(item);
        if (found == m_items.end()) {
            CFRetain(item->cfObject());
            found = m_items.emplace(item, Registration{}).first;
            found->second.source = runloop::createGatedSource(this, item);
        }
        Registration& registration = found->second;
        if (mode == kCommonModesName)
            added = !std::exchange(registration.common, true);
        else
            added = registration.modes.insert(mode).second;
    }
    if (added) {
        CFRetainPtr<CFStringRef> name = adoptCF(cf::createString(mode));
        item->scheduled(this, name.get());
        wakeUp();
    }
}

// When an item's last mode goes, its entry is erased, its GLib source destroyed and the retain
// taken by add released, in that order after the cancelled callback.
void __CFRunLoop::remove(runloop::Schedulable* item, const std::string& mode) {
    bool removed = false;
    GSource* source = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_items.find(item);
        if (found == m_items.end())
            return;
        Registration& registration = found->second;
        if (mode == kCommonModesName)
            removed = std::exchange(registration.common, false);
        else
            removed = registration.modes.erase(mode) > 0;
        if (!registration.common && registration.modes.empty()) {
            source = registration.source;
            m_items.erase(found);
        }
    }
    if (removed) {
        CFRetainPtr<CFStringRef> name = adoptCF(cf::createString(mode));
        item->cancelled(this, name.get());
    }
    if (source) {
        g_source_destroy(source);
        g_source_unref(source);
        CFRelease(item->cfObject());
    }
}

// Collects the modes first because remove takes the lock and may erase the entry.
void __CFRunLoop::removeEverywhere(runloop::Schedulable* item) {
    std::vector<std::string> modes;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_items.find(item);
        if (found == m_items.end())
            return;
        modes.assign(found->second.modes.begin(), found->second.modes.end());
        if (found->second.common)
            modes.push_back(kCommonModesName);
    }
    CFRetainPtr<CFTypeRef> keep = item->cfObject(); // the last removal may release the item
    for (const std::string& mode : modes)
        remove(item, mode);
}

// Asking about kCommonModes asks only whether the item was added with that name, not whether it is
// active in a common mode.
bool __CFRunLoop::contains(runloop::Schedulable* item, const std::string& mode) const {
    std::lock_guard lock(m_mutex);
    auto found = m_items.find(item);
    if (found == m_items.end())
        return false;
    if (mode == kCommonModesName)
        return found->second.common;
    return isActiveIn(found->second, mode);
}

// Waking the loop lets a running pass see sources that have just become active in this mode.
void __CFRunLoop::addCommonMode(const std::string& mode) {
    if (mode.empty() || mode == kCommonModesName)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (!m_commonModes.insert(mode).second)
            return;
    }
    wakeUp();
}

// The innermost running frame's mode decides; when the loop is not running, the default mode is
// used.
bool __CFRunLoop::isActiveNow(runloop::Schedulable* item) const {
    std::lock_guard lock(m_mutex);
    auto found = m_items.find(item);
    if (found == m_items.end())
        return false;
    // Asked by every source at every pass of the loop: the default mode's name is not made each time.
    static const std::string defaultMode(kDefaultModeName);
    const std::string& mode = m_frames.empty() ? defaultMode : m_frames.back().mode;
    return isActiveIn(found->second, mode);
}

std::string __CFRunLoop::currentMode() const {
    std::lock_guard lock(m_mutex);
    return m_frames.empty() ? std::string(kDefaultModeName) : m_frames.back().mode;
}

// Marks only the innermost run frame, the one a nested runInMode is waiting on.
void __CFRunLoop::fire(runloop::Schedulable* item, const std::vector<runloop::PollResult>& ready) {
    CFRetainPtr<CFTypeRef> keep = item->cfObject(); // the callback may invalidate or release it
    bool handled = item->fire(this, ready);
    if (handled) {
        std::lock_guard lock(m_mutex);
        if (!m_frames.empty())
            m_frames.back().handledSource = true;
    }
}

// An empty mode makes runInMode return kCFRunLoopRunFinished.
bool __CFRunLoop::modeIsEmpty(const std::string& mode) const {
    // The main loop's default mode also serves the toolkit's own GLib sources, which we cannot see.
    if (m_isMain && mode == kDefaultModeName)
        return false;
    std::lock_guard lock(m_mutex);
    for (auto& [item, registration] : m_items) {
        if (isActiveIn(registration, mode))
            return false;
    }
    return true;
}

// Runs nested calls as a stack of frames. It checks the mode, takes the GLib context (failing when
// another thread owns it), returns Finished for an empty mode, then iterates until stopped,
// handled, timed out or emptied.
SInt32 __CFRunLoop::runInMode(const std::string& mode, double seconds, bool returnAfterSourceHandled) {
    if (mode.empty() || mode == kCommonModesName) {
        std::fprintf(stderr, "CFRunLoopRunInMode: cannot run in mode \"%s\"\n", mode.c_str());
        return kCFRunLoopRunFinished;
    }
    if (!g_main_context_acquire(m_context)) {
        std::fprintf(stderr, "CFRunLoopRunInMode: the run loop belongs to another thread\n");
        return kCFRunLoopRunFinished;
    }
    if (modeIsEmpty(mode)) {
        g_main_context_release(m_context);
        return kCFRunLoopRunFinished;
    }
    {
        std::lock_guard lock(m_mutex);
        m_frames.push_back({mode, false});
    }
    GSource* deadline = nullptr;
    gint64 end = g_get_monotonic_time();
    if (seconds > 0) {
        // The clamp keeps `end` from overflowing. CFRunLoopRun's 1e10 seconds become 1e16 µs, well
        // under G_MAXINT64 / 4.
        double microseconds = std::min(seconds * 1e6, double(G_MAXINT64 / 4));
        end += gint64(microseconds);
        deadline = g_source_new(&runloop::deadlineFuncs, sizeof(GSource));
        g_source_set_ready_time(deadline, end);
        g_source_attach(deadline, m_context);
    }

    auto handledSource = [this] {
        std::lock_guard lock(m_mutex);
        return m_frames.back().handledSource;
    };
    SInt32 result = kCFRunLoopRunTimedOut;
    // Zero or negative seconds give one non-blocking iteration, reported as TimedOut unless a stop
    // or a handled source came first.
    if (seconds <= 0) {
        g_main_context_iteration(m_context, FALSE);
        // Exchanging clears the request, so one stop ends only one run.
        if (m_stopRequested.exchange(false))
            result = kCFRunLoopRunStopped;
        else if (returnAfterSourceHandled && handledSource())
            result = kCFRunLoopRunHandledSource;
    } else {
        for (;;) {
            if (m_stopRequested.exchange(false)) {
                result = kCFRunLoopRunStopped;
                break;
            }
            if (returnAfterSourceHandled && handledSource()) {
                result = kCFRunLoopRunHandledSource;
                break;
            }
            if (g_get_monotonic_time() >= end) {
                result = kCFRunLoopRunTimedOut;
                break;
            }
            if (modeIsEmpty(mode)) {
                result = kCFRunLoopRunFinished;
                break;
            }
            // Blocks until something is ready; the deadline source guarantees a wake-up at `end`.
            g_main_context_iteration(m_context, TRUE);
        }
    }

    if (deadline) {
        g_source_destroy(deadline);
        g_source_unref(deadline);
    }
    {
        std::lock_guard lock(m_mutex);
        // Popping restores the enclosing run's mode for isActiveNow and currentMode.
        m_frames.pop_back();
    }
    g_main_context_release(m_context);
    return result;
}

// The flag is set before the wake-up, so a blocked iteration returns and sees it.
void __CFRunLoop::stop() {
    m_stopRequested = true;
    wakeUp();
}

void __CFRunLoop::wakeUp() {
    g_main_context_wakeup(m_context);
}

namespace {

// Null when the argument is not a run loop, with a line on standard error.
__CFRunLoop* checkedLoop(CFRunLoopRef loop, const char* function) {
    if (cf::isType(loop, cf::kRunLoopTypeID))
        return loop;
    std::fprintf(stderr, "%s: argument is not a run loop\n", function);
    return nullptr;
}

} // namespace

extern "C" {

const CFRunLoopMode kCFRunLoopDefaultMode = CFSTR("kCFRunLoopDefaultMode");
const CFRunLoopMode kCFRunLoopCommonModes = CFSTR("kCFRunLoopCommonModes");

CFTypeID CFRunLoopGetTypeID(void) {
    return cf::kRunLoopTypeID;
}

CFRunLoopRef CFRunLoopGetCurrent(void) {
    return runloop::loopForContext(nullptr);
}

CFRunLoopRef CFRunLoopGetMain(void) {
    return runloop::loopForContext(g_main_context_default());
}

// Runs the current loop in the default mode, restarting after a timeout, and returns only when
// stopped or when the mode has nothing to serve.
void CFRunLoopRun(void) {
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    for (;;) {
        SInt32 result = loop->runInMode(kDefaultModeName, 1.0e10, false);
        if (result == kCFRunLoopRunStopped || result == kCFRunLoopRunFinished)
            return;
    }
}

SInt32 CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds, Boolean returnAfterSourceHandled) {
    if (!mode) {
        std::fprintf(stderr, "CFRunLoopRunInMode: no mode\n");
        return kCFRunLoopRunFinished;
    }
    // NaN seconds are treated as 0: one non-blocking pass.
    if (std::isnan(seconds))
        seconds = 0;
    return CFRunLoopGetCurrent()->runInMode(runloop::modeName(mode), seconds, returnAfterSourceHandled);
}

void CFRunLoopStop(CFRunLoopRef rl) {
    if (__CFRunLoop* loop = checkedLoop(rl, "CFRunLoopStop"))
        loop->stop();
}

void CFRunLoopWakeUp(CFRunLoopRef rl) {
    if (__CFRunLoop* loop = checkedLoop(rl, "CFRunLoopWakeUp"))
        loop->wakeUp();
}

CFRunLoopMode CFRunLoopCopyCurrentMode(CFRunLoopRef rl) {
    __CFRunLoop* loop = checkedLoop(rl, "CFRunLoopCopyCurrentMode");
    // A new string the caller must release, or null for a bad argument.
    return loop ? cf::createString(loop->currentMode()) : nullptr;
}

void CFRunLoopAddCommonMode(CFRunLoopRef rl, CFRunLoopMode mode) {
    if (__CFRunLoop* loop = checkedLoop(rl, "CFRunLoopAddCommonMode"))
        loop->addCommonMode(runloop::modeName(mode));
}

} // extern "C"
