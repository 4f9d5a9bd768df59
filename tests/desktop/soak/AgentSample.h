// AgentSample.h - what a running process holds: resident memory and open descriptors, read from /proc.
#pragma once

#include <cstddef>
#include <string>

#include <sys/types.h>

namespace soak {

struct ProcessSample {
    long residentKiB = -1;     // VmRSS; -1 when the process could not be read
    long openDescriptors = -1; // entries of /proc/<pid>/fd; -1 when the process could not be read
    std::string describe() const;
    std::string descriptorTargets; // what each descriptor is, for the message of a failure
};

ProcessSample sampleProcess(pid_t pid);

// A sample taken once the process has let go of what it held only for a moment (a connection whose
// end it has yet to read): the count must stay the same over several samples in a row.
ProcessSample settledSample(pid_t pid);

} // namespace soak
