// ProgramRunner.cpp - posix_spawnp with a pipe for standard output; arguments go to the program unchanged.
#include "ProgramRunner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// This is the agent's own environment, handed unchanged to the program.
extern char** environ;

namespace scripting {
namespace {

// A provider's output is a path, a title or a selection; this bounds what a runaway program can make
// the agent hold.
constexpr size_t kOutputLimit = 16 * 1024 * 1024;

class FileActions {
  public:
    // m_ok records whether init succeeded, so the destructor destroys only an initialized object
    // and ok() lets the caller refuse to spawn with one that is not.
    FileActions() { m_ok = posix_spawn_file_actions_init(&m_actions) == 0; }
    ~FileActions() {
        if (m_ok)
            posix_spawn_file_actions_destroy(&m_actions);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    bool ok() const { return m_ok; }
    posix_spawn_file_actions_t* get() { return &m_actions; }

  private:
    posix_spawn_file_actions_t m_actions;
    bool m_ok = false;
};

void closeQuietly(int fd) {
    if (fd >= 0)
        close(fd);
}

} // namespace

std::optional<ProgramResult> runProgram(const std::vector<std::string>& arguments, std::string* error) {
    auto fail = [error](const char* call, int code) -> std::optional<ProgramResult> {
        if (error)
            *error = std::string(call) + ": " + std::strerror(code);
        return std::nullopt;
    };
    // There is no program to run without a non-empty first argument, so both cases fail with
    // EINVAL before anything is opened.
    if (arguments.empty() || arguments[0].empty())
        return fail("runProgram", EINVAL);

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int pipeEnds[2];
    // O_CLOEXEC keeps both ends out of the program. The dup2 below gives the program a copy on
    // standard output that lacks the flag.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return fail("pipe2", errno);

    FileActions actions;
    if (!actions.ok()) {
        closeQuietly(pipeEnds[0]);
        closeQuietly(pipeEnds[1]);
        return fail("posix_spawn_file_actions_init", ENOMEM);
    }
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // File actions run in order, so the write end is copied to descriptor 1 before closefrom
    // closes every descriptor from 3 up, including the original pipe end.
    posix_spawn_file_actions_adddup2(actions.get(), pipeEnds[1], STDOUT_FILENO);
    // The agent's own descriptors (X connection, message ports) stay out of the child.
    posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

    // The program starts with default signal handling and nothing blocked, whatever the host process
    // ignores or blocks (an ignored SIGPIPE would otherwise be inherited).
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        closeQuietly(pipeEnds[0]);
        closeQuietly(pipeEnds[1]);
        return fail("posix_spawnattr_init", ENOMEM);
    }
    sigset_t defaults;
    sigset_t noneBlocked;
    sigfillset(&defaults);
    sigemptyset(&noneBlocked);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &noneBlocked);
    // Without these flags, the two signal sets above are ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t child = 0;
    int spawnStatus = posix_spawnp(&child, argv[0], actions.get(), &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    // The parent's write end is closed whether or not the spawn worked. While it stays open, the
    // read loop below would never see end of file.
    closeQuietly(pipeEnds[1]);
    if (spawnStatus != 0) {
        closeQuietly(pipeEnds[0]);
        return fail(("posix_spawnp " + arguments[0]).c_str(), spawnStatus);
    }

    ProgramResult result;
    char buffer[8192];
    for (;;) {
        ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        // A count of 0 is end of file, reached when every copy of the write end is closed. Any
        // other read error also ends the loop with what was collected so far.
        if (count <= 0)
            break;
        // Once the limit is reached, room is 0 and nothing more is kept. Reading goes on anyway,
        // so the program never blocks on a full pipe and can finish.
        size_t room = kOutputLimit - result.standardOutput.size();
        result.standardOutput.append(buffer, std::min(room, static_cast<size_t>(count)));
    }
    closeQuietly(pipeEnds[0]);

    int status = 0;
    pid_t waited;
    // waitpid is retried on EINTR so that the child is always reaped and its status is not lost.
    do
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited < 0)
        return fail("waitpid", errno);
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitStatus = 128 + WTERMSIG(status);
    return result;
}

bool programExists(const std::string& name) {
    if (name.empty())
        return false;
    // A name with a slash is checked as it stands, relative to the current folder when it does not
    // start with '/'.
    if (name.find('/') != std::string::npos)
        return access(name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    // The fallback list is used only when PATH is unset. An empty PATH gives a single empty entry,
    // which means the current folder.
    std::string directories = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t end = directories.find(':', start);
        std::string directory = directories.substr(start, end == std::string::npos ? end : end - start);
        // An empty entry (a leading, trailing or doubled ':') means the current folder. With PATH
        // "/bin::/usr/bin", the folders tried are "/bin", "." and "/usr/bin".
        if (directory.empty())
            directory = ".";
        if (access((directory + "/" + name).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

} // namespace scripting
