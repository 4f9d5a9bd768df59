// SelectionAppProcess.cpp - spawning the test GTK application with pipes for its input and output.
#include "SelectionAppProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// environ supplies the test's own environment, which childEnvironment copies.
extern char** environ;

namespace quillpicktest {

namespace {

// Generous: the application starts GTK (under the sanitizers, too) before it answers.
constexpr auto kAnswerBound = std::chrono::seconds(60);

// Copies the test's environment minus the overridden names, then appends the overrides. Matching
// takes "NAME=" as a prefix, so GDK_BACKEND_X survives while GDK_BACKEND=wayland is replaced.
// GTK_MODULES is set empty rather than inherited when no module is loaded.
std::vector<std::string> childEnvironment(SelectionAppProcess::Helper helper) {
    // X11 unless the test runs a Wayland session of its own.
    const char* backend = std::getenv("GDK_BACKEND");
    const std::vector<std::pair<std::string, std::string>> overrides = {
        {"GTK_MODULES", helper == SelectionAppProcess::Helper::loaded ? QUILLPICK_MODULE : ""},
        {"GDK_BACKEND", backend && *backend ? backend : "x11"},
        {"NO_AT_BRIDGE", "1"},
        {"LSAN_OPTIONS", "suppressions=" KEYVANE_LSAN_SUPPRESSIONS ":print_suppressions=0"}};
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        bool overridden = false;
        for (const auto& [name, value] : overrides)
            overridden = overridden || std::strncmp(*entry, (name + "=").c_str(), name.size() + 1) == 0;
        if (!overridden)
            entries.emplace_back(*entry);
    }
    for (const auto& [name, value] : overrides)
        entries.push_back(name + "=" + value);
    return entries;
}

} // namespace

// On a failed pipe, it returns without spawning. The pipes are O_CLOEXEC so stray copies close at
// exec; the dup2 targets 0 and 1 lose that flag and stay open in the child, and standard error is
// inherited.
SelectionAppProcess::SelectionAppProcess(Helper helper) {
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0)
        return;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);

    std::vector<std::string> environment = childEnvironment(helper);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = QUILLPICK_SELECTION_APP;
    char* argv[] = {program.data(), nullptr};
    // posix_spawn takes the path as given, with no PATH search.
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends, so the application sees end of input when m_input
    // closes, and nextLine sees end of file once the application exits.
    close(toChild[0]);
    close(fromChild[1]);
    m_input = toChild[1];
    m_output = fromChild[0];
    // Ignoring SIGPIPE affects the whole test process; a write to the exited application then
    // fails with EPIPE instead.
    signal(SIGPIPE, SIG_IGN); // a dead application must fail the test, not end it
}

// Order matters: closing input first lets the application quit, draining its output waits for that
// (up to 60 s per read), and only then is it reaped or killed.
SelectionAppProcess::~SelectionAppProcess() {
    if (m_input >= 0)
        close(m_input); // end of input quits the application
    if (m_pid > 0) {
        // Wait for its output to close, then reap it; one that hangs is killed.
        while (!nextLine().empty()) {
        }
        if (waitpid(m_pid, nullptr, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    if (m_output >= 0)
        close(m_output);
}

// Returns a buffered line without its newline, keeping the rest; "ok\nnext" yields "ok" and keeps
// "next". It also returns empty at end of file, on error, after 60 s, or when there is no output
// pipe.
std::string SelectionAppProcess::nextLine() {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerBound;
    for (;;) {
        if (auto newline = m_buffered.find('\n'); newline != std::string::npos) {
            std::string line = m_buffered.substr(0, newline);
            m_buffered.erase(0, newline + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (m_output < 0 || left.count() <= 0)
            return {};
        pollfd waiting = {m_output, POLLIN, 0};
        int ready = poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        char chunk[512];
        ssize_t count = read(m_output, chunk, sizeof chunk);
        if (count <= 0)
            return {};
        m_buffered.append(chunk, static_cast<size_t>(count));
    }
}

// The line must go out in a single complete write; otherwise it returns empty without reading any
// answer.
std::string SelectionAppProcess::command(const std::string& line) {
    std::string withNewline = line + "\n";
    if (m_input < 0 ||
        write(m_input, withNewline.data(), withNewline.size()) != static_cast<ssize_t>(withNewline.size()))
        return {};
    return nextLine();
}

} // namespace quillpicktest
