// ProgramRun.cpp - spawned through GLib; its standard error is read until it closes or the deadline.
#include "ProgramRun.h"

#include <Posix/UniqueFd.h>

#include <glib.h>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Truncates to whole milliseconds and clamps a passed deadline to 0, so poll returns at once
// rather than getting a negative (infinite) timeout.
int millisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// The child's exit status once it has ended, waiting until the deadline; false if it has not.
bool reaped(pid_t pid, Clock::time_point deadline, int* status) {
    // Checks every 5 ms. EINTR is retried; any other error, such as ECHILD for a child already
    // reaped, ends the wait at once with false.
    for (;;) {
        pid_t ended = waitpid(pid, status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR))
            return ended == pid;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

// Runs in the child between fork and exec. setpgid(0, 0) makes the child's pid its group id, which
// is what kill(-pid) in stopProcessGroup relies on.
void ownGroupEndingWithTheTests(void*) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}

void stopProcessGroup(pid_t& pid) {
    if (pid <= 0)
        return;
    // A negative pid sends the signal to every process in the group, not just its leader.
    kill(-pid, SIGTERM);
    int status = 0;
    if (!reaped(pid, Clock::now() + std::chrono::seconds(3), &status)) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    // After the leader is reaped, this reaches any group member that outlived it, such as a helper
    // that ignored SIGTERM; with none left, kill simply fails.
    kill(-pid, SIGKILL);
    pid = -1;
}

// Takes non-const strings so that data() yields the char* a spawn wants.
std::vector<char*> nullTerminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

ProgramEnd runToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                    std::chrono::milliseconds limit) {
    auto deadline = Clock::now() + limit;
    // Copies are needed because nullTerminated wants mutable strings and the parameters are const.
    std::vector<std::string> arguments = argv;
    std::vector<std::string> variables = environment;
    std::vector<char*> argvPointers = nullTerminated(arguments);
    std::vector<char*> envPointers = nullTerminated(variables);
    g_autoptr(GError) error = nullptr;
    GPid pid = 0;
    int errorOutput = -1;
    ProgramEnd end;
    // No child setup is given, so this child stays in the test's process group and the kill below
    // reaches only it.
    if (!g_spawn_async_with_pipes(nullptr, argvPointers.data(), envPointers.data(),
                                  GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL),
                                  nullptr, nullptr, &pid, nullptr, nullptr, &errorOutput, &error)) {
        end.errors = error->message;
        return end;
    }
    end.started = true;
    posix::UniqueFd errors(errorOutput);
    // Its standard error closes when it ends (or hands the descriptor on to a child that outlives it,
    // which the wait below then bounds).
    for (;;) {
        pollfd descriptor{errors.get(), POLLIN, 0};
        int ready = poll(&descriptor, 1, millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        // A return of 0 means the deadline passed; negative means poll failed.
        if (ready <= 0)
            break;
        char chunk[4096];
        ssize_t count = read(errors.get(), chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        // A count of 0 means end of file: every holder of the pipe's write end has closed it.
        if (count <= 0)
            break;
        end.errors.append(chunk, static_cast<std::size_t>(count));
    }
    int status = 0;
    // The same deadline bounds reading and reaping, so the whole run never waits much past
    // `limit`.
    if (!reaped(pid, deadline, &status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        end.timedOut = true;
        end.errors = "still running after " + std::to_string(limit.count()) + " ms; " + end.errors;
        return end;
    }
    // True only for a normal exit with status 0.
    end.succeeded = g_spawn_check_wait_status(status, nullptr);
    return end;
}

} // namespace testsupport
