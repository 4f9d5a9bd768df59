/* ExternalPrograms.c - fork/exec of desktop tools with argument vectors, and fallbacks when they are
 * missing. The host process may have threads, so the forked children only call async-signal-safe
 * functions: every path and argument is prepared before fork. */
#define _GNU_SOURCE
#include "ExternalPrograms.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

/* A name with a slash is checked as given. Otherwise each PATH element is tried in order, and an
   empty one means the current folder: PATH "/usr/bin::/bin" tries /usr/bin/x, ./x, then /bin/x.
   Candidates too long for `path` are skipped, and on failure `path` is left empty. */
bool FindProgram(const char* name, char* path, size_t pathSize) {
    if (!name || !*name || !path || pathSize == 0)
        return false;
    if (strchr(name, '/')) {
        if (access(name, X_OK) != 0 || strlen(name) >= pathSize)
            return false;
        strcpy(path, name);
        return true;
    }
    const char* searchPath = getenv("PATH");
    if (!searchPath || !*searchPath)
        searchPath = "/usr/local/bin:/usr/bin:/bin";
    for (const char* start = searchPath;;) {
        const char* end = strchr(start, ':');
        size_t folderLength = end ? (size_t)(end - start) : strlen(start);
        const char* folder = folderLength ? start : ".";
        if (!folderLength)
            folderLength = 1;
        int written = snprintf(path, pathSize, "%.*s/%s", (int)folderLength, folder, name);
        struct stat info;
        if (written > 0 && (size_t)written < pathSize && stat(path, &info) == 0 && S_ISREG(info.st_mode) &&
            access(path, X_OK) == 0)
            return true;
        if (!end)
            break;
        start = end + 1;
    }
    path[0] = '\0';
    return false;
}

/* Retries after EINTR and stops silently on any other error, such as EPIPE once the reader has
   gone. */
static void WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t written = write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        length -= (size_t)written;
    }
}

/* Returns true once the program has started and the intermediate child has finished writing
   `input`. The program itself is not waited for. */
bool RunProgram(const char* path, char* const argv[], const char* workingDirectory, const char* input,
                size_t inputLength) {
    if (!path || !argv || !argv[0])
        return false;
    int inputPipe[2] = {-1, -1};
    if (input && pipe2(inputPipe, O_CLOEXEC) != 0)
        return false;
    /* Reported by the grandchild through this pipe: the errno of a failed exec, nothing on success. */
    int execPipe[2];
    /* Both ends close on exec, so a successful execv closes the program's copy of the write end. */
    if (pipe2(execPipe, O_CLOEXEC) != 0) {
        if (input) {
            close(inputPipe[0]);
            close(inputPipe[1]);
        }
        return false;
    }

    pid_t intermediate = fork();
    if (intermediate == 0) {
        /* The intermediate child exits at once after the hand-over, so the program is reparented and
         * never becomes a zombie of the host. */
        setsid();
        /* Ignoring SIGPIPE lets WriteAll return on EPIPE when the program stops reading, instead
           of the intermediate dying and RunProgram reporting failure. */
        struct sigaction ignore;
        memset(&ignore, 0, sizeof ignore);
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, NULL);
        pid_t program = fork();
        if (program == 0) {
            /* dup2 clears close-on-exec on the new descriptor, so standard input survives execv.
               Without input, the program reads /dev/null. */
            int in = input ? inputPipe[0] : open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (in >= 0)
                dup2(in, STDIN_FILENO);
            if (workingDirectory && chdir(workingDirectory) != 0) {
                int error = errno;
                WriteAll(execPipe[1], (const char*)&error, sizeof error);
                _exit(127);
            }
            /* An ignored signal stays ignored across exec, so the default is restored for the
               program. */
            struct sigaction restore;
            memset(&restore, 0, sizeof restore);
            restore.sa_handler = SIG_DFL;
            sigaction(SIGPIPE, &restore, NULL);
            execv(path, argv);
            int error = errno;
            WriteAll(execPipe[1], (const char*)&error, sizeof error);
            _exit(127);
        }
        /* This write end must be closed first, or the read below could never see end of file. */
        close(execPipe[1]);
        int error = 0;
        ssize_t got;
        do
            got = read(execPipe[0], &error, sizeof error);
        while (got < 0 && errno == EINTR);
        /* Bytes on the pipe mean chdir or exec failed, and program < 0 means the second fork
           failed. Either way, status 1 makes RunProgram return false. */
        if (program < 0 || got > 0)
            _exit(1);
        /* Input is written only after exec succeeded. The host still blocks in waitpid until
           WriteAll returns. */
        if (input) {
            close(inputPipe[0]);
            WriteAll(inputPipe[1], input, inputLength);
            close(inputPipe[1]);
        }
        _exit(0);
    }

    if (input) {
        close(inputPipe[0]);
        close(inputPipe[1]);
    }
    /* The host must close its write end before waiting. The intermediate's read ends only when
       every write end, this one included, is closed. */
    close(execPipe[0]);
    close(execPipe[1]);
    if (intermediate < 0)
        return false;
    int status = 0;
    while (waitpid(intermediate, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/* Tries wl-copy only when WAYLAND_DISPLAY is non-empty, then xclip, then xsel. A tool is passed
   over when it is missing or RunProgram fails. */
bool CopyTextToClipboard(const char* text, size_t length) {
    char path[4096];
    const char* wayland = getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland && FindProgram("wl-copy", path, sizeof path)) {
        char* argv[] = {"wl-copy", NULL};
        if (RunProgram(path, argv, NULL, text, length))
            return true;
    }
    if (FindProgram("xclip", path, sizeof path)) {
        char* argv[] = {"xclip", "-selection", "clipboard", "-in", NULL};
        if (RunProgram(path, argv, NULL, text, length))
            return true;
    }
    if (FindProgram("xsel", path, sizeof path)) {
        char* argv[] = {"xsel", "--clipboard", "--input", NULL};
        if (RunProgram(path, argv, NULL, text, length))
            return true;
    }
    return false;
}

/* notify-send bodies may be read as markup by the notification server; escape it. */
static char* CreateEscapedMarkup(const char* text) {
    /* The first pass sizes the result: "a<b&" needs 1 + 4 + 1 + 5 = 11 bytes plus the NUL. */
    size_t length = 0;
    for (const char* c = text; *c; ++c)
        length += *c == '&' ? 5 : (*c == '<' || *c == '>') ? 4 : 1;
    char* escaped = malloc(length + 1);
    if (!escaped)
        return NULL;
    char* out = escaped;
    for (const char* c = text; *c; ++c) {
        const char* replacement = *c == '&' ? "&amp;" : *c == '<' ? "&lt;" : *c == '>' ? "&gt;" : NULL;
        if (replacement) {
            size_t n = strlen(replacement);
            memcpy(out, replacement, n);
            out += n;
        } else {
            *out++ = *c;
        }
    }
    *out = '\0';
    return escaped;
}

/* Falls back from notify-send with the escaped body, to zenity told not to read markup with the
   body unchanged, and then to standard error. */
void ShowMessage(const char* title, const char* body) {
    char path[4096];
    if (FindProgram("notify-send", path, sizeof path)) {
        char* escaped = CreateEscapedMarkup(body);
        if (escaped) {
            char* argv[] = {"notify-send", "--app-name=Keyvane", (char*)title, escaped, NULL};
            bool shown = RunProgram(path, argv, NULL, NULL, 0);
            free(escaped);
            if (shown)
                return;
        }
    }
    if (FindProgram("zenity", path, sizeof path)) {
        char* argv[] = {"zenity",     "--info", "--no-markup", "--title",
                        (char*)title, "--text", (char*)body,   NULL};
        if (RunProgram(path, argv, NULL, NULL, 0))
            return;
    }
    fprintf(stderr, "%s: %s\n", title, body);
}

/* Tries xdg-open first, then gio open, and returns false when neither could be started. */
bool OpenWithDefaultApplication(const char* target) {
    char path[4096];
    if (FindProgram("xdg-open", path, sizeof path)) {
        char* argv[] = {"xdg-open", (char*)target, NULL};
        if (RunProgram(path, argv, NULL, NULL, 0))
            return true;
    }
    if (FindProgram("gio", path, sizeof path)) {
        char* argv[] = {"gio", "open", (char*)target, NULL};
        if (RunProgram(path, argv, NULL, NULL, 0))
            return true;
    }
    return false;
}
