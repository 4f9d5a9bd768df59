// AgentProcess.cpp - starting, watching and ending a child program for the desktop tests.
#include "AgentProcess.h"

#include <TempHome.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts a program as a child with a merged environment, sending its standard output and error to
// numbered files, and lets tests poll those files and the process state. eventually is the shared
// polling loop that waitForOutput, waitForErrors and terminate build on. isRunning reaps the child
// with a non-blocking waitpid and records its exit status. terminate and the destructor send
// signals only to a child that has not been reaped.
extern char** environ;

namespace agentdesktop {

namespace {
// Counts the children started by this test process, so two runs of one program get separate logs,
// e.g. KeyvaneAgent-1.out and KeyvaneAgent-2.out.
int sSerial = 0;
}

size_t countOf(const std::string& haystack, const std::string& needle) {
    size_t count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size()))
        ++count;
    return count;
}

bool eventually(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tested before the deadline, so one that already holds returns true without
    // sleeping; otherwise it is retried every 20 ms for about 30 seconds.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& logFolder,
                           const std::map<std::string, std::string>& overrides) {
    std::filesystem::create_directories(logFolder);
    std::string base = std::filesystem::path(program).filename().string() + "-" + std::to_string(++sSerial);
    m_out = logFolder / (base + ".out");
    m_err = logFolder / (base + ".err");

    // The programs are toolkit applications: under the sanitizers, what fontconfig keeps until exit is
    // not theirs to give back, and the accessibility bridge has no bus to reach on a private display.
    std::map<std::string, std::string> settings{
        {"LSAN_OPTIONS", "suppressions=" KEYVANE_LSAN_SUPPRESSIONS ":print_suppressions=0"},
        {"NO_AT_BRIDGE", "1"}};
    // An override replaces the default of the same name.
    for (const auto& [name, value] : overrides)
        settings[name] = value;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string variable = *entry;
        // Inherited variables named in settings are dropped, so each name appears once, with the
        // value from settings.
        if (!settings.count(variable.substr(0, variable.find('='))))
            environment.push_back(variable);
    }
    for (const auto& [name, value] : settings)
        environment.push_back(name + "=" + value);
    // envp and argv point into the strings of environment and argumentCopy, which must outlive the
    // posix_spawn call.
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    std::vector<std::string> argumentCopy{program};
    argumentCopy.insert(argumentCopy.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argumentCopy)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The program path is used as given, without a PATH search; on failure m_pid is -1, so
    // isRunning reports false and terminate returns -1.
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    if (m_pid > 0 && !m_reaped) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

std::string ChildProcess::output() const {
    return std::filesystem::exists(m_out) ? testsupport::readFile(m_out) : "";
}
std::string ChildProcess::errors() const {
    return std::filesystem::exists(m_err) ? testsupport::readFile(m_err) : "";
}

bool ChildProcess::isRunning() const {
    if (m_pid <= 0 || m_reaped)
        return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs; a child ended by SIGTERM (15) is
    // recorded as 128 + 15 = 143.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_reaped = true;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

bool ChildProcess::waitForOutput(const std::string& text, size_t count) const {
    // Polling stops early when the process ends, and the final count decides the result, so text
    // printed just before exit still counts.
    return eventually([&] { return countOf(output(), text) >= count || !isRunning(); }) &&
           countOf(output(), text) >= count;
}

bool ChildProcess::waitForErrors(const std::string& text) const {
    return eventually([&] { return errors().find(text) != std::string::npos || !isRunning(); }) &&
           errors().find(text) != std::string::npos;
}

int ChildProcess::terminate() {
    if (m_pid <= 0)
        return -1;
    if (!m_reaped) {
        kill(m_pid, SIGTERM);
        // If the child outlives the 30-second deadline, it is killed and reaped, and -1 is
        // returned instead of a status.
        if (!eventually([&] { return !isRunning(); })) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_reaped = true;
            return -1;
        }
    }
    return m_status;
}

} // namespace agentdesktop
