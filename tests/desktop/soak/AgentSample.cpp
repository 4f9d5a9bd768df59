// AgentSample.cpp - reading a process's resident memory and open descriptors from /proc.
#include "AgentSample.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace soak {

std::string ProcessSample::describe() const {
    return "RSS " + std::to_string(residentKiB) + " KiB, " + std::to_string(openDescriptors) +
           " open descriptors";
}

// Reads the VmRSS line of /proc/<pid>/status; std::stol skips the spaces after the prefix and
// stops at the unit, so "VmRSS:   10240 kB" gives 10240. If the file cannot be opened or has no
// such line, residentKiB keeps its -1.
ProcessSample sampleProcess(pid_t pid) {
    ProcessSample sample;
    std::filesystem::path proc = "/proc/" + std::to_string(pid);
    std::ifstream status(proc / "status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            sample.residentKiB = std::stol(line.substr(6));
            break;
        }
    }
    std::error_code error;
    long count = 0;
    // The error code stops the walk when the process or its fd folder is gone; openDescriptors is
    // then left at -1 rather than holding a partial count.
    for (std::filesystem::directory_iterator entry(proc / "fd", error), end; !error && entry != end;
         entry.increment(error))
        ++count;
    if (!error)
        sample.openDescriptors = count;
    // The targets come from a second listing, so they can differ from the count if a descriptor
    // opens or closes in between; a link that cannot be read adds an empty name.
    for (std::filesystem::directory_iterator entry(proc / "fd", error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code e2;
        sample.descriptorTargets += std::filesystem::read_symlink(entry->path(), e2).string() + " ";
    }
    return sample;
}

ProcessSample settledSample(pid_t pid) {
    ProcessSample sample = sampleProcess(pid);
    // The loop stops after five samples in a row with an unchanged descriptor count, or after 200
    // rounds (about 4 s of sleeping) whatever the count does; resident memory plays no part in
    // deciding.
    for (int same = 0, round = 0; same < 5 && round < 200; ++round) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(20)); // between samples, not a wait for a result
        ProcessSample next = sampleProcess(pid);
        same = next.openDescriptors == sample.openDescriptors ? same + 1 : 0;
        sample = next;
    }
    return sample;
}

} // namespace soak
