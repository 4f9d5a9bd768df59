// ProcessQueries.h - what a provider script asks about running processes: children and working folders.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace scripting {

struct ChildProcess {
    pid_t pid = 0;
    std::string name;               // the kernel's short command name
    unsigned long long started = 0; // start time in clock ticks since boot
};

// The processes whose parent is `parent`, oldest first (ties by process ID), read from /proc.
std::vector<ChildProcess> childProcesses(pid_t parent);

// The folder the process works in (the target of /proc/<pid>/cwd), or nothing when it cannot be read
// (the process is gone or belongs to another user).
std::optional<std::string> workingFolder(pid_t pid);

} // namespace scripting
