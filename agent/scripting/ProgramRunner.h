// ProgramRunner.h - runs a program by its argument vector (never through a shell) and collects its output.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace scripting {

struct ProgramResult {
    std::string standardOutput; // at most ProgramRunner's limit; the rest is read and dropped
    int exitStatus = 0;         // the exit code, or 128 + the signal number when a signal ended it
};

// Runs arguments[0] (looked up in PATH when it has no slash) with exactly these arguments, standard
// input from /dev/null, standard error shared with this process and no other descriptor inherited.
// Waits for it to end. Nothing when the arguments are empty or the program cannot be started; then
// `error` (if given) says why.
std::optional<ProgramResult> runProgram(const std::vector<std::string>& arguments,
                                        std::string* error = nullptr);

// Whether a program of that name can be found in PATH (or exists, for a path with a slash) and is
// executable.
bool programExists(const std::string& name);

} // namespace scripting
