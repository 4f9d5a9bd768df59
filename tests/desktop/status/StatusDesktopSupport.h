// StatusDesktopSupport.h - the agent copy the status tests drive, its inherited environment, loop waits.
#pragma once

#include <gtest/gtest.h>

#include <AppKit/AppKit.h>
#include <AppKit/NSBundle.h>
#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CoreFoundation.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <csignal>
#include <sys/stat.h>

namespace statusdesktop {

// The copy of the real agent in the host bundle, under the creator code 'KTst'.
constexpr OSType kTestAgentCode = 'KTst';
inline const std::filesystem::path kAgentBundle =
    std::filesystem::path(STATUS_HOST_BUNDLE) / "Contents/MacOS/KeyvaneAgent32.app";
inline const std::filesystem::path kAgentProgram = kAgentBundle / "Contents/MacOS/KeyvaneAgent";

inline std::string utf8(CFStringRef string) {
    if (!string)
        return {};
    char buffer[4096];
    return CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "";
}

inline std::string localized(const char* key) {
    CFRetainPtr<CFStringRef> cfKey = adoptCF(CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
    return utf8(NSBundle::mainBundle()->localizedStringForKey(cfKey.get(), CFSTR(""), nullptr).get());
}

// Runs the main run loop's default mode until the condition holds; false after a generous deadline.
inline bool runUntil(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, true);
    }
    return true;
}

// Processes of this user running the program file.
inline std::vector<pid_t> processesRunning(const std::filesystem::path& program) {
    std::vector<pid_t> found;
    struct stat wanted {};
    if (stat(program.c_str(), &wanted) != 0)
        return found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        struct stat running {};
        if (stat((entry.path() / "exe").c_str(), &running) == 0 && running.st_dev == wanted.st_dev &&
            running.st_ino == wanted.st_ino)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

inline void killProcessesRunning(const std::filesystem::path& program) {
    for (pid_t pid : processesRunning(program))
        kill(pid, SIGKILL);
    runUntil([&] { return processesRunning(program).empty(); });
}

// What the test and every program it starts use: no accessibility bridge, the system's shared MIME
// database (the toolkit's own icons are recognised by it), the toolkit's and the agent's plug-in leaks
// suppressed under the sanitizers. Call after the TempHome is made.
inline void prepareInheritedEnvironment() {
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("LSAN_OPTIONS", "suppressions=" KEYVANE_LSAN_SUPPRESSIONS ":print_suppressions=0", 1);
    std::string dataDirs = std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "";
    if (dataDirs.find(":/usr/share") == std::string::npos)
        setenv("XDG_DATA_DIRS", (dataDirs + ":/usr/local/share:/usr/share").c_str(), 1);
}

} // namespace statusdesktop
