// Processes.cpp - process serial numbers over process IDs: current process, walking, names and information.
#include "carbon/ProcessTable.h"

#include <CoreFoundation/CFRetainPtr.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <unistd.h>

using namespace carbon;

namespace {

constexpr OSType kUnknownCode = 0x3F3F3F3F; // four question marks, as the Mac writes an absent code

// The smallest listed process ID above `after`, or 0.
pid_t nextListedPid(pid_t after) {
    // Every call scans all of /proc. Names that are not whole decimal numbers, such as "self",
    // fail the strtol checks. Example: with listed pids 1, 40 and 97 and after = 40, the result is
    // 97.
    DIR* proc = opendir("/proc");
    if (!proc)
        return 0;
    pid_t best = 0;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        // Cleared first, so an ERANGE from this strtol call is told apart from a stale errno.
        errno = 0;
        long value = std::strtol(entry->d_name, &end, 10);
        if (errno || end == entry->d_name || *end != '\0' || value <= after || value > INT_MAX)
            continue;
        auto pid = static_cast<pid_t>(value);
        if ((best == 0 || pid < best) && isListedProcess(pid))
            best = pid;
    }
    closedir(proc);
    return best;
}

// Whether a field of the record lies wholly inside the caller's processInfoLength.
bool fits(const ProcessInfoRec& info, size_t offset, size_t size) {
    // Example: a field at offset 40 of size 4 is written only when processInfoLength is at least
    // 44. Fields beyond the caller's length are left untouched.
    return offset + size <= info.processInfoLength;
}
#define INFO_FIELD_FITS(info, field)                                                                         \
    fits(info, offsetof(ProcessInfoRec, field), sizeof(ProcessInfoRec::field))

// Writes up to 32 bytes: a length byte, then at most 31 MacRoman bytes. Characters with no
// MacRoman form become '?', and longer names are cut at 31 bytes.
void fillPascalName(CFStringRef name, StringPtr buffer) {
    UInt8 bytes[31];
    CFIndex used = 0;
    CFStringGetBytes(name, CFRange{0, CFStringGetLength(name)}, kCFStringEncodingMacRoman, '?', false, bytes,
                     sizeof bytes, &used);
    buffer[0] = static_cast<unsigned char>(used);
    std::copy(bytes, bytes + used, buffer + 1);
}

UInt32 residentBytes(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    unsigned long long size = 0;
    unsigned long long resident = 0;
    // statm's second field counts resident pages.
    if (!(statm >> size >> resident))
        return 0;
    // Pages times page size: 1000 pages of 4096 bytes give 4096000. The result is clamped to
    // UINT32_MAX rather than wrapping.
    unsigned long long bytes = resident * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
    return static_cast<UInt32>(std::min<unsigned long long>(bytes, UINT32_MAX));
}

} // namespace

extern "C" {

OSErr GetCurrentProcess(ProcessSerialNumber* PSN) {
    if (!PSN)
        return paramErr;
    *PSN = serialNumberForPid(getpid());
    return noErr;
}

OSErr GetNextProcess(ProcessSerialNumber* PSN) {
    if (!PSN)
        return paramErr;
    pid_t after = 0;
    // {0, kNoProcess} starts the walk from the lowest ID. Any other value must decode to a pid,
    // though that process need not still exist.
    if (PSN->highLongOfPSN != 0 || PSN->lowLongOfPSN != kNoProcess) {
        auto pid = pidForSerialNumber(*PSN);
        if (!pid)
            return paramErr;
        after = *pid;
    }
    pid_t next = nextListedPid(after);
    // At the end of the walk the caller's value is reset to {0, kNoProcess}, so the same variable
    // can start a new walk.
    if (next == 0) {
        *PSN = {0, kNoProcess};
        return procNotFound;
    }
    *PSN = serialNumberForPid(next);
    return noErr;
}

OSErr SameProcess(const ProcessSerialNumber* PSN1, const ProcessSerialNumber* PSN2, Boolean* result) {
    if (!PSN1 || !PSN2 || !result)
        return paramErr;
    // Both serial numbers are reduced to process IDs first, so the {0, kCurrentProcess} form and
    // the tagged form of the same pid compare equal.
    auto first = pidForSerialNumber(*PSN1);
    auto second = pidForSerialNumber(*PSN2);
    if (!first || !second)
        return paramErr;
    *result = *first == *second;
    return noErr;
}

OSStatus GetProcessPID(const ProcessSerialNumber* psn, pid_t* pid) {
    if (!psn || !pid)
        return paramErr;
    auto found = pidForSerialNumber(*psn);
    // Unlike SameProcess, this checks that the process still exists.
    if (!found || !processExists(*found))
        return procNotFound;
    *pid = *found;
    return noErr;
}

OSStatus GetProcessForPID(pid_t pid, ProcessSerialNumber* psn) {
    if (!psn)
        return paramErr;
    if (!processExists(pid))
        return procNotFound;
    *psn = serialNumberForPid(pid);
    return noErr;
}

OSStatus CopyProcessName(const ProcessSerialNumber* psn, CFStringRef* name) {
    if (!psn || !name)
        return paramErr;
    auto pid = pidForSerialNumber(*psn);
    if (!pid)
        return procNotFound;
    // A hot key names the front window's process at every press: the name read once is kept while the
    // same active window lives (frontWindowReading), on the thread that handles the key.
    std::optional<uint64_t> reading = frontWindowReading(*pid);
    // Holds one retained name per thread with the pid and window reading it was read under. It is
    // replaced only by a later read that also has a reading.
    struct KeptName {
        pid_t pid = 0;
        uint64_t reading = 0;
        CFRetainPtr<CFStringRef> name;
    };
    thread_local KeptName kept;
    if (reading && kept.name && kept.pid == *pid && kept.reading == *reading) {
        *name = retainPtr(kept.name.get()).leakRef();
        return noErr;
    }
    // Its executable's link, or else its command name, tells that the process exists (a zombie
    // too); nothing to ask before.
    CFStringRef copied = copyProcessName(*pid);
    if (!copied)
        return procNotFound;
    if (reading)
        kept = KeptName{*pid, *reading, retainPtr(copied)};
    *name = copied;
    return noErr;
}

OSErr GetProcessInformation(const ProcessSerialNumber* PSN, ProcessInfoRec* info) {
    // Every field up to and including processSignature is written without a length check, so the
    // caller's record must be at least that long.
    if (!PSN || !info || !INFO_FIELD_FITS(*info, processSignature))
        return paramErr;
    auto pid = pidForSerialNumber(*PSN);
    auto status = pid ? readProcessStatus(*pid) : std::nullopt;
    if (!status)
        return procNotFound;

    // The name is written only when the caller supplied a buffer; a process with no name gets an
    // empty Pascal string.
    if (info->processName) {
        auto name = adoptCF(copyProcessName(*pid));
        if (name)
            fillPascalName(name.get(), info->processName);
        else
            info->processName[0] = 0;
    }
    info->processNumber = serialNumberForPid(*pid);
    info->processType = bundleCode(*pid, "CFBundlePackageType", 'APPL');
    info->processSignature = bundleCode(*pid, "CFBundleSignature", kUnknownCode);
    if (INFO_FIELD_FITS(*info, processMode))
        info->processMode = 0;
    if (INFO_FIELD_FITS(*info, processLocation))
        info->processLocation = nullptr;
    if (INFO_FIELD_FITS(*info, processSize))
        info->processSize = residentBytes(*pid);
    if (INFO_FIELD_FITS(*info, processFreeMem))
        info->processFreeMem = 0;
    if (INFO_FIELD_FITS(*info, processLauncher)) {
        // A parent that has already exited is reported as {0, kNoProcess}, not as a stale serial
        // number.
        info->processLauncher = status->parent > 0 && processExists(status->parent)
                                    ? serialNumberForPid(status->parent)
                                    : ProcessSerialNumber{0, kNoProcess};
    }
    if (INFO_FIELD_FITS(*info, processLaunchDate)) {
        long ticksPerSecond = sysconf(_SC_CLK_TCK);
        // Converts kernel clock ticks to sixtieths of a second: 500 ticks at 100 per second give
        // 30000 / 100 = 300.
        unsigned long long sixtieths =
            ticksPerSecond > 0 ? status->startTicks * 60 / static_cast<unsigned long long>(ticksPerSecond)
                               : 0;
        info->processLaunchDate = static_cast<UInt32>(sixtieths);
    }
    if (INFO_FIELD_FITS(*info, processActiveTime))
        info->processActiveTime = 0;
    // Filled only when the caller supplied storage and the executable link is readable.
    // FSPathMakeRef's status is not checked.
    if (INFO_FIELD_FITS(*info, processAppRef) && info->processAppRef) {
        if (auto executable = executablePath(*pid))
            FSPathMakeRef(reinterpret_cast<const UInt8*>(executable->c_str()), info->processAppRef, nullptr);
    }
    return noErr;
}

} // extern "C"
