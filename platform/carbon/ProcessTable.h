// ProcessTable.h - what /proc tells about running processes, and the one naming rule for them (internal).
#pragma once

#include <Carbon/Processes.h>

#include <cstdint>
#include <optional>
#include <string>

namespace carbon {

struct ProcessStatus {
    char state = '?'; // R, S, Z ...
    pid_t parent = 0;
    bool kernelThread = false;
    unsigned long long startTicks = 0; // clock ticks after boot
};

// Reads /proc/<pid>/stat; nothing when the process does not exist.
std::optional<ProcessStatus> readProcessStatus(pid_t pid);

// Whether /proc knows the process (a zombie too), as readProcessStatus would find it, without reading
// and parsing its status: one system call, asked several times on a hot key's path.
bool processExists(pid_t pid);

// Whether the process belongs to the calling user and is a live user-space process (GetNextProcess).
bool isListedProcess(pid_t pid);

// The executable the process runs, from /proc/<pid>/exe ("(deleted)" taken off); nothing when it
// cannot be read (another user's process, a kernel thread, a zombie).
std::optional<std::string> executablePath(pid_t pid);

// The folder X.app when the executable is X.app/Contents/MacOS/<file>; nothing otherwise.
std::optional<std::string> applicationBundleOfExecutable(const std::string& executable);

// The process's name by the one rule every caller shares: the bundle's CFBundleName (else the
// bundle's name without ".app") for an executable in an application bundle, the executable's file
// name otherwise, the kernel's command name when the executable cannot be read. NULL (+1 otherwise)
// when the process does not exist.
CFStringRef copyProcessName(pid_t pid);

// While the calling thread handles an event of the X connection (a hot key), and `pid` is the process of
// the active window: the tracker's reading of that window (see ActiveClient). The process cannot replace
// its program (exec) while the reading stands: its X connection is close-on-exec (libxcb opens it so),
// and the window goes with the connection. Nothing otherwise, and in sway and KWin sessions.
std::optional<uint64_t> frontWindowReading(pid_t pid);

// The four-character code of an Info.plist string value of the process's bundle, or `fallback`.
OSType bundleCode(pid_t pid, const char* key, OSType fallback);

// The process ID that a serial number names ({0, kCurrentProcess} is the caller), or nothing for
// kNoProcess, kSystemProcess and malformed values. Whether it runs is not checked.
std::optional<pid_t> pidForSerialNumber(const ProcessSerialNumber& psn);
ProcessSerialNumber serialNumberForPid(pid_t pid);

} // namespace carbon
