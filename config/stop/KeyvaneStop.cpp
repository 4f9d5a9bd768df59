// KeyvaneStop.cpp - keyvane-stop, the uninstaller's first step: quits the agent and the configuration
// application of this bundle (the quit Apple event, as the status panel stops the agent), waits until
// they have gone, and takes the agent out of the user's login items. Nothing of the bundle may be
// removed while they run: their hot keys would stay live. Programs of other copies are left alone.
#include "AgentApplication.h"

#include <AE/AEDataModel.h>
#include <AE/AEDescOwner.h>
#include <AE/AppleEvents.h>
#include <Carbon/Files.h>
#include <Carbon/Processes.h>
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <LaunchServices/LoginItems.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// As long as the status panel waits for the agent to quit; then the polite request has failed.
constexpr auto kQuitWait = std::chrono::seconds(10);
constexpr auto kTerminateWait = std::chrono::seconds(5);

// Without links, as the kernel names a process's executable.
std::string canonical(const char* path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? std::string(path) : resolved.string();
}

std::string pathOfURL(CFURLRef url) {
    char buffer[PATH_MAX];
    if (!url || !CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(buffer), sizeof buffer))
        return {};
    return canonical(buffer);
}

std::string executableOf(CFURLRef bundleURL) {
    if (!bundleURL)
        return {};
    CFRetainPtr<CFBundleRef> bundle = adoptCF(CFBundleCreate(nullptr, bundleURL));
    return bundle ? pathOfURL(adoptCF(CFBundleCopyExecutableURL(bundle.get())).get()) : std::string();
}

struct RunningProgram {
    pid_t pid = 0;
    std::string executable;
};

// The user's processes that run one of these executables (not this program).
std::vector<RunningProgram> processesRunning(const std::vector<std::string>& executables) {
    std::vector<RunningProgram> found;
    ProcessSerialNumber psn{0, kNoProcess};
    while (GetNextProcess(&psn) == noErr) {
        FSRef application{};
        ProcessInfoRec info{};
        info.processInfoLength = sizeof info;
        info.processAppRef = &application;
        pid_t pid = 0;
        UInt8 path[PATH_MAX];
        if (GetProcessInformation(&psn, &info) != noErr || GetProcessPID(&psn, &pid) != noErr ||
            pid == getpid() || FSRefMakePath(&application, path, sizeof path) != noErr)
            continue;
        std::string running = canonical(reinterpret_cast<const char*>(path));
        for (const std::string& executable : executables)
            if (executable == running)
                found.push_back({pid, executable});
    }
    return found;
}

// Listed by the Process Manager: one that has ended is not, even before its parent has collected it.
bool isRunning(pid_t pid) {
    ProcessSerialNumber psn{0, kNoProcess};
    while (GetNextProcess(&psn) == noErr) {
        pid_t listed = 0;
        if (GetProcessPID(&psn, &listed) == noErr && listed == pid)
            return true;
    }
    return false;
}

// Waits until none of the processes runs, or the time is up; those still running.
std::vector<RunningProgram> waitForExit(std::vector<RunningProgram> programs, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        std::erase_if(programs, [](const RunningProgram& program) { return !isRunning(program.pid); });
        if (programs.empty() || Clock::now() >= deadline)
            return programs;
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // between looks at the process list
    }
}

void sendQuit(pid_t pid) {
    AEDescOwner address;
    if (AECreateDesc(typeKernelProcessID, &pid, sizeof pid, address.initializeInto()) != noErr)
        return;
    AEDescOwner event;
    OSErr status = AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, address.get(),
                                      kAutoGenerateReturnID, kAnyTransactionID, event.initializeInto());
    if (status != noErr)
        return;
    AEDescOwner reply;
    // Whether it arrived shows in the wait that follows.
    AESend(event.get(), reply.initializeInto(), kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr,
           nullptr);
}

// Takes out every login item whose "Path" is the agent, and the session's entry once none is left.
void removeLoginItems(CFURLRef agentURL) {
    CFStringRef domain = CFSTR("loginwindow");
    CFStringRef key = CFSTR("AutoLaunchedApplicationDictionary");
    CFPreferencesAppSynchronize(domain);
    CFRetainPtr<CFPropertyListRef> value = adoptCF(CFPreferencesCopyAppValue(key, domain));
    if (value && CFGetTypeID(value.get()) == CFArrayGetTypeID()) {
        auto items = static_cast<CFArrayRef>(value.get());
        CFRetainPtr<CFMutableArrayRef> kept =
            adoptCF(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
        // The path as the status panel writes it.
        auto agent = adoptCF(CFURLCopyFileSystemPath(agentURL, kCFURLPOSIXPathStyle));
        for (CFIndex i = 0; i < CFArrayGetCount(items); ++i) {
            CFTypeRef item = CFArrayGetValueAtIndex(items, i);
            CFTypeRef path = item && CFGetTypeID(item) == CFDictionaryGetTypeID()
                                 ? CFDictionaryGetValue(static_cast<CFDictionaryRef>(item), CFSTR("Path"))
                                 : nullptr;
            if (!(path && agent && CFGetTypeID(path) == CFStringGetTypeID() && CFEqual(path, agent.get())))
                CFArrayAppendValue(kept.get(), item);
        }
        if (CFArrayGetCount(kept.get()) != CFArrayGetCount(items)) {
            CFPreferencesSetAppValue(key, kept.get(), domain);
            if (CFPreferencesAppSynchronize(domain))
                std::printf("keyvane-stop: the agent is no longer a login item\n");
        }
    }
    MPLoginItemsRemoveUnusedLauncher();
}

} // namespace

int main() {
    CFBundleRef application = CFBundleGetMainBundle();
    CFRetainPtr<CFURLRef> agent = CopyKeyvaneAgentURL();
    std::vector<std::string> executables;
    // The bundle's own program (the main bundle's executable is this one).
    CFTypeRef name =
        application ? CFBundleGetValueForInfoDictionaryKey(application, kCFBundleExecutableKey) : nullptr;
    if (name && CFGetTypeID(name) == CFStringGetTypeID())
        executables.push_back(pathOfURL(
            adoptCF(CFBundleCopyAuxiliaryExecutableURL(application, static_cast<CFStringRef>(name))).get()));
    executables.push_back(executableOf(agent.get()));
    std::erase(executables, std::string());
    if (executables.size() != 2) {
        std::fprintf(stderr,
                     "keyvane-stop: the application or its agent cannot be found beside this program\n");
        return 1;
    }

    std::vector<RunningProgram> running = processesRunning(executables);
    for (const RunningProgram& program : running) {
        std::printf("keyvane-stop: asking %s (process %d) to quit\n", program.executable.c_str(),
                    int(program.pid));
        sendQuit(program.pid);
    }
    std::vector<RunningProgram> left = waitForExit(running, kQuitWait);
    // A program that does not answer (a modal dialog, a hung plug-in) is ended all the same: the files
    // are about to go, and its hot keys with them.
    for (const RunningProgram& program : left) {
        std::printf("keyvane-stop: %s (process %d) did not quit; terminating it\n",
                    program.executable.c_str(), int(program.pid));
        kill(program.pid, SIGTERM);
    }
    left = waitForExit(left, kTerminateWait);
    for (const RunningProgram& program : left)
        std::fprintf(stderr, "keyvane-stop: %s (process %d) is still running\n", program.executable.c_str(),
                     int(program.pid));
    if (!left.empty())
        return 1;

    removeLoginItems(agent.get());
    return 0;
}
