// ReloadRoundTripBench.cpp - a reload request's round trip: message 1 sent to the control port of a delegate
// served in another process, until its reply.
#include "AgentBenchSupport.h"

#include "AgentEvents.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace agentbench;

constexpr const char* kServeFlag = "--serve-agent";

// The served side: the real delegate and its control port on this process's run loop, as the agent
// has them after launching. Tells the parent it is listening by writing one byte to `readyFd`.
int serveAgent(int readyFd) {
    BenchDelegate delegate;
    InstallMessageListenerPort();
    char ready = 'r';
    if (write(readyFd, &ready, 1) != 1)
        return 1;
    close(readyFd);
    CFRunLoopRun();
    return 0;
}

// Starts this program again as the served side, in the current home and display; 0 on failure.
pid_t startAgentProcess() {
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        execl("/proc/self/exe", "ReloadRoundTripBench", kServeFlag, fd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char ready = 0;
    bool listening = child > 0 && read(fds[0], &ready, 1) == 1;
    close(fds[0]);
    if (child > 0 && !listening) {
        waitpid(child, nullptr, 0);
        return 0;
    }
    return child;
}

void stopAgentProcess(pid_t child) {
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
}

// Whether the served agent holds the combination, found by trying to take it here.
bool heldElsewhere(SInt32 keyCode, SInt32 modifiers) {
    EventHotKeyRef probe = nullptr;
    OSStatus status = RegisterEventHotKey(static_cast<UInt32>(keyCode), static_cast<UInt32>(modifiers),
                                          EventHotKeyID{'prob', 0}, GetApplicationEventTarget(), 0, &probe);
    if (status == noErr)
        UnregisterEventHotKey(probe);
    return status == eventHotKeyExistsErr;
}

// Arg: the number of shortcuts the agent re-reads and registers on each reload.
void BM_ReloadRequestRoundTrip(benchmark::State& state) {
    std::string failure = startDisplay();
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    testsupport::TempHome home;
    {
        // A first delegate brings the domain up to date, so the served one's start-up leaves our list alone.
        BenchDelegate firstLaunch;
    }
    auto combinations = distinctCombinations(static_cast<size_t>(state.range(0)));
    saveShortcuts(combinations);
    pid_t agent = startAgentProcess();
    if (!agent) {
        state.SkipWithError("the agent process did not start listening");
        return;
    }

    CFRetainPtr<CFMessagePortRef> port =
        adoptCF(CFMessagePortCreateRemote(kCFAllocatorDefault, kKeyvaneAgentPortName));
    if (!port) {
        stopAgentProcess(agent);
        state.SkipWithError("no remote port for the agent");
        return;
    }
    SInt32 result = kCFMessagePortSuccess;
    // Waiting for the reply means waiting for the listener to finish the reload.
    for (auto _ : state) {
        CFDataRef reply = nullptr;
        result = CFMessagePortSendRequest(port.get(), kKeyvaneAgentReloadMessage, nullptr, 10, 10,
                                          kCFRunLoopDefaultMode, &reply);
        if (reply)
            CFRelease(reply);
        if (result != kCFMessagePortSuccess)
            break;
    }
    if (result != kCFMessagePortSuccess)
        state.SkipWithError(("request failed with " + std::to_string(result)).c_str());
    else if (!combinations.empty() && !heldElsewhere(combinations.back().first, combinations.back().second))
        state.SkipWithError("the reload did not register the saved shortcuts");
    port.clear();
    stopAgentProcess(agent);
}
BENCHMARK(BM_ReloadRequestRoundTrip)
    ->Arg(0)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kServeFlag) == 0)
        return serveAgent(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
