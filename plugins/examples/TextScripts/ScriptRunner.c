/* ScriptRunner.c - fork/exec with poll(): the input is written and the output read as each side is
 * ready, the child's exit is seen through a pidfd, and a deadline bounds the whole run. The host may
 * have threads, so the child calls only async-signal-safe functions; everything is prepared first. */
#define _GNU_SOURCE
#include "ScriptRunner.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdbool.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long NowMs(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static void CloseIfOpen(int* fd) {
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

typedef struct OutputBuffer {
    char* data;
    size_t length;
    size_t capacity;
} OutputBuffer;

/* Reads what is there; false at end of file or on error. */
static bool ReadAvailable(int fd, OutputBuffer* buffer) {
    char chunk[16384];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (got <= 0)
            return false;
        size_t keep = (size_t)got;
        if (buffer->length + keep > kMaximumScriptOutputBytes)
            keep = kMaximumScriptOutputBytes - buffer->length;
        if (keep > 0 && buffer->length + keep + 1 > buffer->capacity) {
            size_t capacity = buffer->capacity ? buffer->capacity : sizeof chunk;
            while (capacity < buffer->length + keep + 1)
                capacity *= 2;
            char* grown = realloc(buffer->data, capacity);
            if (!grown)
                return false;
            buffer->data = grown;
            buffer->capacity = capacity;
        }
        if (keep > 0) {
            memcpy(buffer->data + buffer->length, chunk, keep);
            buffer->length += keep;
        }
    }
}

static int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return (int)syscall(SYS_pidfd_open, pid, 0);
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

/* In the child: only async-signal-safe calls from here to exec. */
static void ExecChild(const char* path, char* const argv[], const char* folder, int in, int out) {
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, NULL);
    signal(SIGPIPE, SIG_DFL);
    if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0)
        _exit(127);
    if (folder && chdir(folder) != 0)
        _exit(127);
    execv(path, argv);
    _exit(127);
}

ScriptRun RunScript(const char* path, const char* input, size_t inputLength, int timeLimitMs) {
    ScriptRun run = {kScriptNotStarted, 0, NULL, 0};
    char* folder = strdup(path);
    char* argv[] = {(char*)path, NULL};
    if (!folder)
        return run;
    char* slash = strrchr(folder, '/');
    if (slash)
        slash[slash == folder ? 1 : 0] = '\0';
    else
        folder[0] = '\0';

    /* A socket for the input: sending with MSG_NOSIGNAL, a script that stops reading early cannot
     * raise SIGPIPE in the host. */
    int inputPair[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inputPair) != 0 ||
        pipe2(outputPipe, O_CLOEXEC) != 0) {
        CloseIfOpen(&inputPair[0]);
        CloseIfOpen(&inputPair[1]);
        free(folder);
        return run;
    }
    shutdown(inputPair[0], SHUT_WR);
    shutdown(inputPair[1], SHUT_RD);

    pid_t child = fork();
    if (child == 0)
        ExecChild(path, argv, folder[0] ? folder : NULL, inputPair[0], outputPipe[1]);
    free(folder);
    CloseIfOpen(&inputPair[0]);
    CloseIfOpen(&outputPipe[1]);
    if (child < 0) {
        CloseIfOpen(&inputPair[1]);
        CloseIfOpen(&outputPipe[0]);
        return run;
    }
    setpgid(child, child); /* also here, so that the group exists before a kill whichever runs first */

    int inputFd = inputPair[1];
    int outputFd = outputPipe[0];
    fcntl(inputFd, F_SETFL, O_NONBLOCK);
    fcntl(outputFd, F_SETFL, O_NONBLOCK);
    if (!input || inputLength == 0)
        CloseIfOpen(&inputFd);
    int exitFd = OpenPidfd(child);

    OutputBuffer output = {NULL, 0, 0};
    size_t written = 0;
    bool exited = false, timedOut = false;
    int status = 0;
    long long deadline = NowMs() + timeLimitMs;
    while (!exited) {
        long long remaining = deadline - NowMs();
        if (remaining <= 0) {
            timedOut = true;
            break;
        }
        struct pollfd fds[3];
        nfds_t count = 0;
        int inputSlot = -1, outputSlot = -1, exitSlot = -1;
        if (inputFd >= 0) {
            inputSlot = (int)count;
            fds[count++] = (struct pollfd){inputFd, POLLOUT, 0};
        }
        if (outputFd >= 0) {
            outputSlot = (int)count;
            fds[count++] = (struct pollfd){outputFd, POLLIN, 0};
        }
        if (exitFd >= 0) {
            exitSlot = (int)count;
            fds[count++] = (struct pollfd){exitFd, POLLIN, 0};
        }
        /* Without a pidfd the exit is checked every 20 ms. */
        int wait = exitFd >= 0 ? (int)remaining : (remaining < 20 ? (int)remaining : 20);
        int ready = poll(fds, count, wait);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0 && inputSlot >= 0 && fds[inputSlot].revents) {
            ssize_t sent = send(inputFd, input + written, inputLength - written, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0)
                written += (size_t)sent;
            if ((sent < 0 && errno != EAGAIN && errno != EINTR) || written == inputLength)
                CloseIfOpen(
                    &inputFd); /* all given, or the script stopped reading: either way, end of input */
        }
        if (ready > 0 && outputSlot >= 0 && fds[outputSlot].revents && !ReadAvailable(outputFd, &output))
            CloseIfOpen(&outputFd);
        if (exitFd < 0 || (ready > 0 && exitSlot >= 0 && fds[exitSlot].revents)) {
            pid_t reaped;
            do
                reaped = waitpid(child, &status, WNOHANG);
            while (reaped < 0 && errno == EINTR);
            exited = reaped == child || reaped < 0;
        }
    }
    if (timedOut) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        while (waitpid(child, &status, 0) < 0 && errno == EINTR)
            ;
    } else if (outputFd >= 0) {
        ReadAvailable(
            outputFd,
            &output); /* what is left in the pipe; a lingering grandchild's later writes are not awaited */
    }
    CloseIfOpen(&inputFd);
    CloseIfOpen(&outputFd);
    CloseIfOpen(&exitFd);

    if (!output.data)
        output.data = calloc(1, 1);
    else
        output.data[output.length] = '\0';
    run.output = output.data;
    run.outputLength = output.data ? output.length : 0;
    if (timedOut)
        run.result = kScriptTimedOut;
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        run.result = kScriptSucceeded;
    else {
        run.result = kScriptFailed;
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return run;
}
