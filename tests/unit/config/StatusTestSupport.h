// StatusTestSupport.h - launch-probe bundles and logs, processes by executable, waits, for the status tests.
#pragma once

#include <TempHome.h>

#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFURL.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace statustest {

// Until the condition holds (checked every few milliseconds); false after a generous deadline.
bool eventually(const std::function<bool()>& condition);

// Makes Name.app in `folder` whose program is a copy of the launch probe; returns the bundle's path.
// An empty signature leaves CFBundleSignature out; withoutProgram leaves the program out.
std::filesystem::path makeProbeApplication(const std::filesystem::path& folder, const std::string& name,
                                           const std::string& signature = "", bool withoutProgram = false);

// The lines the probes wrote to the log file.
std::vector<std::string> probeLines(const std::filesystem::path& log);
// The value of "key=" in a probe line; empty when absent.
std::string probeField(const std::string& line, const std::string& key);

// Processes of this user running the executable file (by identity); ends them with SIGKILL.
std::vector<pid_t> processesRunning(const std::filesystem::path& program);
void killProcessesRunning(const std::filesystem::path& program);

CFRetainPtr<CFURLRef> fileURL(const std::filesystem::path& path, bool isDirectory);

// Exit status of a program run with arguments (the test's environment), output to the files given.
int runProgram(const std::string& program, const std::vector<std::string>& arguments);

} // namespace statustest
