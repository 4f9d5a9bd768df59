// RunLoopObject.h - the run loop object: one per thread, a view with modes of a GLib main context (internal).
#pragma once

#include "corefoundation/CFRuntime.h"
#include "runloop/Schedulable.h"

#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFRunLoop.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

struct __CFRunLoop final : cf::Object {
    __CFRunLoop(GMainContext* context, bool isMain);
    ~__CFRunLoop() override;

    CFTypeID typeID() const override { return cf::kRunLoopTypeID; }
    std::string describe() const override;

    // Adds the item to a mode (kCFRunLoopCommonModes included); the loop retains the item's object.
    void add(runloop::Schedulable* item, const std::string& mode);
    void remove(runloop::Schedulable* item, const std::string& mode);
    // Removes the item from every mode, as invalidation does.
    void removeEverywhere(runloop::Schedulable* item);
    bool contains(runloop::Schedulable* item, const std::string& mode) const;
    void addCommonMode(const std::string& mode);

    // True when the item may run in the mode the loop runs in now.
    bool isActiveNow(runloop::Schedulable* item) const;
    std::string currentMode() const;
    // Fires the item on behalf of its GLib source.
    void fire(runloop::Schedulable* item, const std::vector<runloop::PollResult>& ready);

    SInt32 runInMode(const std::string& mode, double seconds, bool returnAfterSourceHandled);
    void stop();
    void wakeUp();

    GMainContext* context() const { return m_context; }
    bool isMain() const { return m_isMain; }

  private:
    struct Registration {
        std::set<std::string> modes;
        bool common = false;
        GSource* source = nullptr;
    };
    struct Frame {
        std::string mode;
        bool handledSource = false;
    };

    bool isActiveIn(const Registration& registration, const std::string& mode) const;
    bool modeIsEmpty(const std::string& mode) const;

    GMainContext* m_context;
    const bool m_isMain;
    mutable std::mutex m_mutex; // registrations, common modes and frames; never held across callbacks
    std::map<runloop::Schedulable*, Registration> m_items;
    std::set<std::string> m_commonModes;
    std::vector<Frame> m_frames; // innermost last
    std::atomic<bool> m_stopRequested{false};
};

namespace runloop {

// The loop of a GLib main context, created on first use; the context of the calling thread when null.
CFRunLoopRef loopForContext(GMainContext* context);

// The mode name as UTF-8; kCFRunLoopCommonModes keeps its own name.
std::string modeName(CFStringRef mode);
extern const char* const kDefaultModeName;
extern const char* const kCommonModesName;
extern const char* const kEventTrackingModeName;

} // namespace runloop
