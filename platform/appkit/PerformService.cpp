// PerformService.cpp - NSPerformService: finding a service by its title, starting its provider if needed,
// sending the request.
#include <AppKit/NSServices.h>

#include <CoreFoundation/CFMessagePort.h>

#include "appkit/ServicesRegistry.h"
#include "appkit/ServicesWire.h"

#include "carbon/ServicesRegistryFolder.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Seconds allowed for handing the request to the provider's port. The wait for the reply is
// bounded separately, by the service entry's own timeout.
constexpr double kSendTimeout = 5.0;
// How long waitForPort keeps polling for the port of a provider that was just launched.
constexpr auto kLaunchTimeout = std::chrono::seconds(10);

void report(const std::string& itemName, const std::string& reason) {
    std::fprintf(stderr, "NSPerformService \"%s\": %s\n", itemName.c_str(), reason.c_str());
}

// Starts the program detached from us (its own session, reaped by init), its standard streams on /dev/null.
bool launchDetached(const std::string& executable) {
    // An empty path, or a file we may not execute, fails before any fork. The caller then reports
    // that the provider cannot be started.
    if (executable.empty() || access(executable.c_str(), X_OK) != 0)
        return false;
    // The process forks twice. The first child calls setsid, forks again and exits 0 at once, and
    // the grandchild runs the provider. The parent waits only for the first child, so true means
    // the detaching step finished; whether exec succeeded in the grandchild is not seen here.
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        setsid();
        if (fork() != 0)
            _exit(0);
        // Clears any signal mask inherited from the requester, so the provider starts with no
        // signals blocked.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The provider outlives the requester: it keeps none of its terminal or pipes.
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            // If open returned descriptor 0, 1 or 2, that descriptor is now one of the standard
            // streams, so it stays open.
            if (null > STDERR_FILENO)
                close(null);
        }
        execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    // Retries when a signal interrupts the wait, so an interrupted wait is not read as the child's
    // status.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Polls every 50 ms until the deadline, so there are at most about 200 tries in the 10 seconds.
// Returns null when the provider never creates the named port.
CFRetainPtr<CFMessagePortRef> waitForPort(CFStringRef portName) {
    auto deadline = std::chrono::steady_clock::now() + kLaunchTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (CFMessagePortRef port = CFMessagePortCreateRemote(nullptr, portName))
            return adoptCF(port);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

} // namespace

bool NSPerformService(CFStringRef itemName, NSPasteboard* pasteboard) {
    std::string title = appkit::utf8String(itemName);
    appkit::ServiceEntry entry;
    if (!appkit::findService(itemName, entry)) {
        report(title, "no such service is registered in " + carbon::servicesRegistryFolder());
        return false;
    }
    // An already running provider is used as it is. Only when no remote port of that name exists
    // is the provider launched.
    CFRetainPtr<CFMessagePortRef> port = adoptCF(CFMessagePortCreateRemote(nullptr, entry.portName.get()));
    if (!port) {
        if (!launchDetached(entry.executablePath)) {
            report(title, "its provider does not run and cannot be started");
            return false;
        }
        // launchDetached returns before the provider has had time to create its port, so the port
        // is polled for rather than opened once.
        port = waitForPort(entry.portName.get());
        if (!port) {
            report(title, "its provider was started but does not serve its port");
            return false;
        }
    }
    CFRetainPtr<CFDataRef> request =
        appkit::createRequestData(entry.message.get(), entry.userData.get(), pasteboard);
    if (!request) {
        report(title, "the pasteboard cannot be sent");
        return false;
    }
    CFDataRef replyData = nullptr;
    // kSendTimeout bounds delivery of the request and entry.timeout (seconds, 30 by default)
    // bounds the wait for the reply. Passing a reply mode makes the call wait for that reply.
    SInt32 sent = CFMessagePortSendRequest(port.get(), appkit::kServicesRequestMessage, request.get(),
                                           kSendTimeout, entry.timeout, kCFRunLoopDefaultMode, &replyData);
    // Adopted at once, so the reply is released on every return path below, the failing ones
    // included.
    CFRetainPtr<CFDataRef> reply = adoptCF(replyData);
    if (sent != kCFMessagePortSuccess) {
        report(title, sent == kCFMessagePortReceiveTimeout ? "the provider did not answer in time"
                                                           : "the request could not be sent");
        return false;
    }
    bool performed = false;
    CFRetainPtr<CFStringRef> error;
    // A reply that does not parse as the expected dictionary is reported as a refusal, whatever
    // the provider did.
    if (!appkit::parseReplyData(reply.get(), performed, error)) {
        report(title, "the provider refused the request");
        return false;
    }
    // An error string from the provider is reported even when performed is true, and the
    // provider's result is still returned.
    if (error)
        report(title, appkit::utf8String(error.get()));
    return performed;
}
