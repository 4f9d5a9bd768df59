// ProgramLaunch.h - starting a program detached from the caller, and telling whether one already runs.
#pragma once

#include <MacTypes.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ls {

// Starts `program` with `arguments` (argv[1]...) in a session of its own, not as the caller's child:
// standard input from /dev/null, output and error as the caller's, every other descriptor closed,
// default signal handling with nothing blocked. noErr once the program runs; kLSNoExecutableErr when
// it cannot be executed; kLSLaunchInProgressErr when no process could be made.
OSStatus launchDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Whether a process of this user runs the executable file at `program` (compared by file identity).
bool isProgramRunning(const std::filesystem::path& program);

} // namespace ls
