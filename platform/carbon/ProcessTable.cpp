// ProcessTable.cpp - process status, executables, bundles and names read from /proc.
#include "carbon/ProcessTable.h"

#include "corefoundation/PlistFile.h"

#include <Posix/System.h>

#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace carbon {

namespace {

constexpr unsigned long kKernelThreadFlag = 0x00200000; // PF_KTHREAD

// With an empty entry this gives "/proc/<pid>/", which isListedProcess stats for the directory's
// owner.
std::string procPath(pid_t pid, const char* entry) {
    return "/proc/" + std::to_string(pid) + "/" + entry;
}

// /proc files report no size, so they are read in 4096-byte chunks until end of file. The size
// check after each append stops the read once the contents pass 64 KiB, at most one chunk past
// that.
std::optional<std::string> readSmallFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string contents;
    char buffer[4096];
    // A /proc file of a process can grow without end only by a fault; stop well past any real one.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        contents.append(buffer, static_cast<size_t>(file.gcount()));
        if (contents.size() > 64 * 1024)
            break;
    }
    return contents;
}

// Yields null when the Info.plist is missing, unreadable or not a dictionary at its root.
CFRetainPtr<CFDictionaryRef> readInfoDictionary(const std::string& bundle) {
    auto plist = adoptCF(cf::createPropertyListFromFile(bundle + "/Contents/Info.plist"));
    if (!plist || CFGetTypeID(plist.get()) != CFDictionaryGetTypeID())
        return nullptr;
    return CFRetainPtr<CFDictionaryRef>(static_cast<CFDictionaryRef>(plist.get()));
}

// The returned string comes from CFDictionaryGetValue and is not retained, so it lives only as
// long as info. Empty strings count as absent, so callers fall back.
CFStringRef infoString(CFDictionaryRef info, const char* key) {
    auto keyString = adoptCF(CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
    CFTypeRef value = CFDictionaryGetValue(info, keyString.get());
    if (!value || CFGetTypeID(value) != CFStringGetTypeID() ||
        CFStringGetLength(static_cast<CFStringRef>(value)) == 0)
        return nullptr;
    return static_cast<CFStringRef>(value);
}

std::string fileName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/a/b" gives "/a", while "/a" and "a" both give the empty string, so a chain of parents ends in
// "".
std::string parentFolder(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

} // namespace

std::optional<ProcessStatus> readProcessStatus(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    auto stat = readSmallFile(procPath(pid, "stat"));
    if (!stat)
        return std::nullopt;
    // "pid (comm) state ppid pgrp session tty tpgid flags ... starttime(22nd)"; comm may hold spaces
    // and parentheses, so the fields start after the last ')'.
    auto close = stat->rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    // After ')' the stream starts at field 3 (state). Parent is field 4, the loop skips fields 5–8
    // (pgrp to tpgid), then flags is field 9. The next loop skips fields 10–21, leaving starttime,
    // field 22.
    std::istringstream fields(stat->substr(close + 1));
    ProcessStatus status;
    long long parent = 0;
    unsigned long flags = 0;
    std::string skip;
    fields >> status.state >> parent;
    for (int field = 5; field <= 8; ++field)
        fields >> skip;
    fields >> flags;
    for (int field = 10; field <= 21; ++field)
        fields >> skip;
    fields >> status.startTicks;
    // Any field that failed to parse, including a line cut short, fails the whole read.
    if (!fields)
        return std::nullopt;
    status.parent = static_cast<pid_t>(parent);
    status.kernelThread = (flags & kKernelThreadFlag) != 0;
    return status;
}

bool processExists(pid_t pid) {
    // Only the existence of the stat entry is checked; the file is neither opened nor parsed.
    return pid > 0 && posix::access(procPath(pid, "stat").c_str(), F_OK).ok();
}

bool isListedProcess(pid_t pid) {
    struct stat info {};
    // The owner of /proc/<pid> must be the caller's real user ID. Zombies ('Z'), dead processes
    // ('X') and kernel threads are then excluded.
    if (stat(procPath(pid, "").c_str(), &info) != 0 || info.st_uid != getuid())
        return false;
    auto status = readProcessStatus(pid);
    return status && !status->kernelThread && status->state != 'Z' && status->state != 'X';
}

std::optional<std::string> executablePath(pid_t pid) {
    char buffer[PATH_MAX];
    // readlink does not add a terminator and reports failure as -1. One byte is held back, and the
    // length builds the string.
    ssize_t length = readlink(procPath(pid, "exe").c_str(), buffer, sizeof buffer - 1);
    if (length <= 0)
        return std::nullopt;
    std::string path(buffer, static_cast<size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";
    // The path must be longer than the suffix: "/usr/bin/x (deleted)" becomes "/usr/bin/x", while
    // a path that is only the suffix is kept as it is.
    if (path.size() > kDeleted.size() &&
        path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
        path.resize(path.size() - kDeleted.size());
    return path;
}

std::optional<std::string> applicationBundleOfExecutable(const std::string& executable) {
    std::string macOS = parentFolder(executable);
    std::string contents = parentFolder(macOS);
    std::string bundle = parentFolder(contents);
    // Example: "/opt/Foo.app/Contents/MacOS/foo" gives MacOS, Contents and then bundle
    // "/opt/Foo.app". A bare ".app" name is rejected by the length test.
    if (fileName(macOS) != "MacOS" || fileName(contents) != "Contents")
        return std::nullopt;
    std::string name = fileName(bundle);
    if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".app") != 0)
        return std::nullopt;
    return bundle;
}

CFStringRef copyProcessName(pid_t pid) {
    if (auto executable = executablePath(pid)) {
        if (auto bundle = applicationBundleOfExecutable(*executable)) {
            if (auto info = readInfoDictionary(*bundle)) {
                if (CFStringRef name = infoString(info.get(), "CFBundleName"))
                    return CFStringCreateCopy(nullptr, name);
            }
            // applicationBundleOfExecutable guarantees the ".app" suffix, so cutting four
            // characters is in range: "Foo.app" gives "Foo".
            std::string name = fileName(*bundle);
            return CFStringCreateWithFileSystemRepresentation(nullptr,
                                                              name.substr(0, name.size() - 4).c_str());
        }
        return CFStringCreateWithFileSystemRepresentation(nullptr, fileName(*executable).c_str());
    }
    // Reached when the executable link is unreadable. The command name ends in a newline, which is
    // removed; an unreadable comm means no name at all.
    auto command = readSmallFile(procPath(pid, "comm"));
    if (!command)
        return nullptr;
    if (!command->empty() && command->back() == '\n')
        command->pop_back();
    return CFStringCreateWithFileSystemRepresentation(nullptr, command->c_str());
}

OSType bundleCode(pid_t pid, const char* key, OSType fallback) {
    auto executable = executablePath(pid);
    auto bundle = executable ? applicationBundleOfExecutable(*executable) : std::nullopt;
    auto info = bundle ? readInfoDictionary(*bundle) : nullptr;
    CFStringRef value = info ? infoString(info.get(), key) : nullptr;
    // Room for four characters plus the terminator. Conversion fails, and the fallback is used,
    // when a character has no MacRoman form.
    char code[8] = {};
    if (!value || CFStringGetLength(value) != 4 ||
        !CFStringGetCString(value, code, sizeof code, kCFStringEncodingMacRoman))
        return fallback;
    // The first character goes in the high byte: "ABCD" gives 0x41424344.
    return (OSType(UInt8(code[0])) << 24) | (OSType(UInt8(code[1])) << 16) | (OSType(UInt8(code[2])) << 8) |
           OSType(UInt8(code[3]));
}

std::optional<pid_t> pidForSerialNumber(const ProcessSerialNumber& psn) {
    if (psn.highLongOfPSN == 0 && psn.lowLongOfPSN == kCurrentProcess)
        return getpid();
    // Values above INT_MAX are refused so the cast to pid_t stays positive.
    if (psn.highLongOfPSN != kProcessSerialNumberPIDTag || psn.lowLongOfPSN == 0 ||
        psn.lowLongOfPSN > INT_MAX)
        return std::nullopt;
    return static_cast<pid_t>(psn.lowLongOfPSN);
}

ProcessSerialNumber serialNumberForPid(pid_t pid) {
    // This is the inverse of pidForSerialNumber: the tag goes in the high word and the ID in the
    // low word, so any positive pid round-trips.
    return {kProcessSerialNumberPIDTag, static_cast<UInt32>(pid)};
}

} // namespace carbon
