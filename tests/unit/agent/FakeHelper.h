// FakeHelper.h - a stand-in for the text-selection helper: a port served on its own thread, with a chosen
// reply.
#pragma once

#include <CoreFoundation/CFMessagePort.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

#include <Carbon/Processes.h>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <string>

#include <thread>
#include <vector>

namespace contexttest {

// The port name the agent forms for the named front application: with `process` as its serial number,
// else with the front process's right now.
CFRetainPtr<CFStringRef> helperPortNameFor(const std::string& processName,
                                           std::optional<ProcessSerialNumber> process = std::nullopt);

// Serves the helper's port for `processName` on a thread of its own, so that the agent's thread can
// block in its request as it does against another process.
class FakeHelper {
  public:
    // Replies with these bytes; nullopt replies with no data. Serves the port of `process` when given
    // (the application the agent was told is in front), else of the front process.
    FakeHelper(const std::string& processName, std::optional<std::vector<UInt8>> reply,
               std::optional<ProcessSerialNumber> process = std::nullopt);
    ~FakeHelper();
    FakeHelper(const FakeHelper&) = delete;
    FakeHelper& operator=(const FakeHelper&) = delete;

    // Whether the port was registered.
    bool serving() const { return m_serving; }
    // From now on each request is held unanswered until release() (or the end of the helper).
    void holdRequests();
    void release();
    int requestCount() const { return m_requests; }

  private:
    static CFDataRef serve(CFMessagePortRef, SInt32, CFDataRef, void* info);
    void run(CFRetainPtr<CFStringRef> name, std::promise<bool>* registered);

    std::optional<std::vector<UInt8>> m_reply;
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_stopping{false};
    bool m_serving = false;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_holding = false;
    std::atomic<CFRunLoopRef> m_loop{nullptr};
    std::thread m_thread;
};

} // namespace contexttest
