// ChildProcess.h - a program started for a test and ended (killed and reaped) when the test is done.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace processtest {

class ChildProcess {
  public:
    // argv only borrows the strings of arguments and ends with the null entry posix_spawnp needs;
    // spawnp looks the first argument up on PATH.
    explicit ChildProcess(const std::vector<std::string>& arguments) {
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output goes to /dev/null; its other descriptors are inherited.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // A failed spawn sets m_pid to 0, which end() reads as nothing to stop.
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess() { end(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // Kills the child and then reaps it so no zombie is left. Zeroing m_pid makes a second call do
    // nothing, such as the destructor's call after an explicit end().
    void end() {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = 0;
    }

  private:
    pid_t m_pid = 0;
};

} // namespace processtest
