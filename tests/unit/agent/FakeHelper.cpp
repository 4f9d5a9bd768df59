// FakeHelper.cpp - the stand-in helper's port thread: registration, replies and held requests.
#include "FakeHelper.h"

#include <Carbon/Processes.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFRunLoop.h>

namespace contexttest {

CFRetainPtr<CFStringRef> helperPortNameFor(const std::string& processName,
                                           std::optional<ProcessSerialNumber> process) {
    ProcessSerialNumber front = {0, 0};
    // GetFrontProcess's result is ignored, so the name falls back to {0, 0} if the call fails.
    if (process)
        front = *process;
    else
        GetFrontProcess(&front);
    CFRetainPtr<CFStringRef> name =
        adoptCF(CFStringCreateWithCString(kCFAllocatorDefault, processName.c_str(), kCFStringEncodingUTF8));
    // The name has the form "Quillpick for <name>-<high>_<low>", with both halves of the serial
    // number printed unsigned.
    return adoptCF(CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("Quillpick for %@-%u_%u"),
                                            name.get(), static_cast<unsigned>(front.highLongOfPSN),
                                            static_cast<unsigned>(front.lowLongOfPSN)));
}

FakeHelper::FakeHelper(const std::string& processName, std::optional<std::vector<UInt8>> reply,
                       std::optional<ProcessSerialNumber> process)
    : m_reply(std::move(reply)) {
    std::promise<bool> registered;
    std::future<bool> outcome = registered.get_future();
    // The constructor blocks until the port thread reports whether it registered, so serving() is
    // settled before the constructor returns.
    m_thread = std::thread(&FakeHelper::run, this, helperPortNameFor(processName, process), &registered);
    m_serving = outcome.get();
}

FakeHelper::~FakeHelper() {
    // Held requests are released first; otherwise serve would wait forever and the join below
    // would never return.
    release();
    m_stopping = true;
    // m_loop is null only if registration failed, and in that case the thread has already ended.
    if (CFRunLoopRef loop = m_loop.load())
        CFRunLoopStop(loop);
    if (m_thread.joinable())
        m_thread.join();
}

void FakeHelper::holdRequests() {
    std::lock_guard lock(m_mutex);
    m_holding = true;
}

void FakeHelper::release() {
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
    }
    m_released.notify_all();
}

CFDataRef FakeHelper::serve(CFMessagePortRef, SInt32, CFDataRef, void* info) {
    auto* helper = static_cast<FakeHelper*>(info);
    // The count goes up before any wait, so requests that are being held are counted too.
    ++helper->m_requests;
    {
        std::unique_lock lock(helper->m_mutex);
        helper->m_released.wait(lock, [helper] { return !helper->m_holding; });
    }
    // With no reply set, null is returned, meaning the reply carries no data.
    if (!helper->m_reply)
        return nullptr;
    return CFDataCreate(kCFAllocatorDefault, helper->m_reply->data(),
                        static_cast<CFIndex>(helper->m_reply->size()));
}

void FakeHelper::run(CFRetainPtr<CFStringRef> name, std::promise<bool>* registered) {
    // `this` is passed as the context info, so the static serve callback can reach the helper.
    CFMessagePortContext context = {0, this, nullptr, nullptr, nullptr};
    CFRetainPtr<CFMessagePortRef> port =
        adoptCF(CFMessagePortCreateLocal(kCFAllocatorDefault, name.get(), serve, &context, nullptr));
    if (!port) {
        registered->set_value(false);
        return;
    }
    CFRetainPtr<CFRunLoopSourceRef> source =
        adoptCF(CFMessagePortCreateRunLoopSource(kCFAllocatorDefault, port.get(), 0));
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source.get(), kCFRunLoopDefaultMode);
    // m_loop is stored before the promise is set, so once the constructor returns, the destructor
    // can always find the loop.
    m_loop = CFRunLoopGetCurrent();
    registered->set_value(true);
    // Stopping may come before the loop first runs; the flag catches that, the stop wakes it otherwise.
    while (!m_stopping)
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, false);
    // The port is invalidated so its name is free again; the helper-request cases register the
    // same name once per case.
    CFRunLoopRemoveSource(CFRunLoopGetCurrent(), source.get(), kCFRunLoopDefaultMode);
    CFMessagePortInvalidate(port.get());
}

} // namespace contexttest
