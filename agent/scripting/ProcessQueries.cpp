// ProcessQueries.cpp - child processes and working folders from /proc.
#include "ProcessQueries.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace scripting {
namespace {

// The fields of /proc/<pid>/stat that matter here. The command name in parentheses may itself hold
// spaces and parentheses, so the fields after it are counted from the last ')'.
std::optional<ChildProcess> readStat(pid_t pid, pid_t* parent) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    // For a stat line such as "42 (a) b) S 1 ...", taking the first '(' and the last ')' gives the
    // name "a) b", even though it holds ')' and a space.
    auto open = line.find('(');
    auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    ChildProcess process;
    process.pid = pid;
    process.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    long long parentID = 0;
    // Field 3 is the state letter and field 4 the parent's PID; they are the first two fields
    // after the ')'.
    rest >> state >> parentID;
    // Fields 5 to 21 lie between the parent and the start time (field 22).
    std::string skipped;
    for (int field = 5; field <= 21 && rest; ++field)
        rest >> skipped;
    rest >> process.started;
    // A line cut short leaves the stream failed. The process is then left out rather than reported
    // with a zero start time.
    if (!rest)
        return std::nullopt;
    *parent = static_cast<pid_t>(parentID);
    return process;
}

} // namespace

std::vector<ChildProcess> childProcesses(pid_t parent) {
    std::vector<ChildProcess> children;
    DIR* directory = opendir("/proc");
    if (!directory)
        return children;
    while (dirent* entry = readdir(directory)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Entries such as "self" or "cpuinfo" are not numbers, or carry text after the digits, and
        // are skipped.
        if (pid <= 0 || *end != '\0')
            continue;
        pid_t parentOfEntry = 0;
        // A process that ends between readdir and the read of its stat file gives nothing and is
        // simply left out.
        auto process = readStat(static_cast<pid_t>(pid), &parentOfEntry);
        if (process && parentOfEntry == parent)
            children.push_back(std::move(*process));
    }
    closedir(directory);
    std::sort(children.begin(), children.end(), [](const ChildProcess& a, const ChildProcess& b) {
        return a.started != b.started ? a.started < b.started : a.pid < b.pid;
    });
    return children;
}

std::optional<std::string> workingFolder(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    std::string link = "/proc/" + std::to_string(pid) + "/cwd";
    // This uses the same doubling as readLink: the buffer grows from 4096 until the target fits,
    // and a target of 1 MiB or more gives nothing.
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t length = readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return std::nullopt;
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        if (buffer.size() >= 1024 * 1024)
            return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace scripting
