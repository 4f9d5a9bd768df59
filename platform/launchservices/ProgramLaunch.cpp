// ProgramLaunch.cpp - double fork and exec, with exec failures reported back through a close-on-exec pipe.
#include "launchservices/ProgramLaunch.h"

#include <LaunchServices/LaunchServices.h>
#include <Posix/System.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ls {

namespace {

// Runs in the grandchild between fork and exec: only async-signal-safe calls.
[[noreturn]] void execInChild(const char* program, char* const* argv, int errorPipe) {
    setsid();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
        sigaction(signalNumber, &defaultAction, nullptr);
    int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) {
        dup2(devNull, STDIN_FILENO);
        if (devNull != STDIN_FILENO)
            close(devNull);
    }
    // The caller's other descriptors (sockets, pipes of whoever started it) are not the program's.
    syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    execve(program, argv, environ);
    int error = errno;
    [[maybe_unused]] ssize_t written = write(errorPipe, &error, sizeof error);
    _exit(127);
}

} // namespace

OSStatus launchDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::string path = program.string();
    if (access(path.c_str(), X_OK) != 0)
        return kLSNoExecutableErr;
    std::vector<std::string> argumentStrings;
    argumentStrings.push_back(path);
    argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentStrings)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    auto errorPipe = posix::pipe2(O_CLOEXEC);
    if (!errorPipe)
        return kLSLaunchInProgressErr;
    posix::UniqueFd& readEnd = errorPipe.value().readEnd;
    posix::UniqueFd& writeEnd = errorPipe.value().writeEnd;
    pid_t middle = fork();
    if (middle < 0)
        return kLSLaunchInProgressErr;
    if (middle == 0) {
        // The intermediate process ends at once, so the program is nobody's child to reap.
        readEnd.reset();
        pid_t program = fork();
        if (program == 0)
            execInChild(path.c_str(), argv.data(), writeEnd.get());
        if (program < 0) {
            int error = EAGAIN;
            [[maybe_unused]] ssize_t written = write(writeEnd.get(), &error, sizeof error);
        }
        _exit(0);
    }
    writeEnd.reset();
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    auto got = posix::read(readEnd.get(), &execError, sizeof execError);
    if (!got || got.value() == 0)
        return noErr; // the pipe closed on exec
    if (execError == EAGAIN || execError == ENOMEM)
        return kLSLaunchInProgressErr;
    return kLSNoExecutableErr;
}

bool isProgramRunning(const std::filesystem::path& program) {
    struct stat wanted {};
    if (!posix::stat(program.c_str(), wanted))
        return false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        struct stat running {};
        std::string exe = entry.path().string() + "/exe";
        // stat through the link: the file itself, even when reached by another path.
        if (posix::stat(exe.c_str(), running) && running.st_dev == wanted.st_dev &&
            running.st_ino == wanted.st_ino) {
            struct stat owner {};
            // A zombie has no executable link any more, so it does not count.
            if (posix::stat(entry.path().c_str(), owner) && owner.st_uid == getuid())
                return true;
        }
    }
    return false;
}

} // namespace ls
