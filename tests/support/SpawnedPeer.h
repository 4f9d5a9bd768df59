// SpawnedPeer.h - a peer program started for a test, talked to over its standard input and output, and
// reaped.
#pragma once

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace aeipctest {

class SpawnedPeer {
  public:
    // Starts the program with its standard error going to `errorFile` (or inherited when empty).
    SpawnedPeer(const std::vector<std::string>& arguments, const std::string& errorFile = {}) {
        int toChild[2];
        int fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0)
            return;
        if (pipe2(fromChild, O_CLOEXEC) != 0) {
            close(toChild[0]);
            close(toChild[1]);
            return;
        }
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        if (!errorFile.empty())
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        m_input = toChild[1];
        m_output = fdopen(fromChild[0], "r");
    }
    ~SpawnedPeer() {
        end();
        if (m_input >= 0)
            close(m_input);
        if (m_output)
            fclose(m_output);
    }
    SpawnedPeer(const SpawnedPeer&) = delete;
    SpawnedPeer& operator=(const SpawnedPeer&) = delete;

    pid_t pid() const { return m_pid; }

    // The next line the peer writes, without its newline; empty once the peer has closed its output.
    std::string readLine() {
        std::string line;
        if (!m_output)
            return line;
        for (int c = fgetc(m_output); c != EOF && c != '\n'; c = fgetc(m_output))
            line.push_back(static_cast<char>(c));
        return line;
    }

    void writeLine(const std::string& line) {
        std::string text = line + "\n";
        if (m_input >= 0 && write(m_input, text.data(), text.size()) < 0)
            perror("SpawnedPeer::writeLine");
    }

    // Waits until the peer has ended by itself; its exit status, or -1.
    int waitForExit() {
        if (m_pid <= 0)
            return -1;
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void end() {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGKILL);
        waitForExit();
    }

  private:
    pid_t m_pid = 0;
    int m_input = -1;
    FILE* m_output = nullptr;
};

} // namespace aeipctest
