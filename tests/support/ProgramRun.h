// ProgramRun.h - helper programs of the tests (wtype, the KWin key presser) run to their end, and the
// argument and environment arrays a spawn takes.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// What running a program to its end came to.
struct ProgramEnd {
    bool started = false;   // false when it could not be run at all (then `errors` says why)
    bool succeeded = false; // it exited with status 0 within the time allowed
    bool timedOut = false;  // it was still running at the deadline and was killed
    std::string errors;     // why it could not be run, else what it wrote on its standard error
};

// Runs argv[0] (a path; nothing is looked up) with exactly the given environment and waits for its end,
// its standard output thrown away and its standard error kept. A program still running after `limit`
// (stuck on a compositor that no longer answers, say) is killed and the run counts as failed.
ProgramEnd runToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                    std::chrono::milliseconds limit = std::chrono::seconds(60));

// A child set-up for GLib's spawn: the child leads a process group of its own (to be stopped as one) and
// gets SIGTERM when the test process ends, so that a test process killed by a time-out or a crash leaves
// no compositor or helper running. A change of user clears the signal: setpriv is given
// "--pdeathsig=TERM" to set it again. The signal comes when the spawning thread ends: spawn from the
// main thread.
void ownGroupEndingWithTheTests(void* unused);

// Stops a child that leads a process group (as ownGroupEndingWithTheTests makes it) with SIGTERM, and with
// SIGKILL if it has not ended within 3 s (a compositor that caught the signal and sleeps on); then the
// rest of its group (Xwayland, say). Waits for it and sets `pid` to -1. Nothing when `pid` is not positive.
void stopProcessGroup(pid_t& pid);

// The strings' characters, as the argv and envp of a spawn want them: ends with a null pointer. The
// pointers stay good while `strings` lives unchanged.
std::vector<char*> nullTerminated(std::vector<std::string>& strings);

} // namespace testsupport
