// AgentProcess.h - a program of ours started for a test, its output in files, waited on by what it prints.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace agentdesktop {

class ChildProcess {
  public:
    // Starts the program with the test's environment plus `overrides`; standard output and error go to
    // files in `logFolder`.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& logFolder,
                 const std::map<std::string, std::string>& overrides = {});
    // Terminates the process if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    std::string output() const;
    std::string errors() const;
    // Waits until standard output holds `text` `count` times; false after a generous deadline or when
    // the process ended first.
    bool waitForOutput(const std::string& text, size_t count = 1) const;
    bool waitForErrors(const std::string& text) const;
    bool isRunning() const;
    // SIGTERM and wait; the exit status (128 + signal when killed by one), -1 when it would not end.
    int terminate();

  private:
    pid_t m_pid = -1;
    std::filesystem::path m_out;
    std::filesystem::path m_err;
    mutable int m_status = -1;
    mutable bool m_reaped = false;
};

size_t countOf(const std::string& haystack, const std::string& needle);

// Runs until the condition holds, checking every few milliseconds; false after a generous deadline.
bool eventually(const std::function<bool()>& condition);

} // namespace agentdesktop
