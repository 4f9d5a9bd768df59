/* LaunchProbe.c - a program that logs how it was started, for the launch tests. */
/* One line appended to $LAUNCH_PROBE_LOG: its own path, process ID, parent, session, standard input and
 * arguments. With LAUNCH_PROBE_STAY=1 it then waits until a signal ends it. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* logPath = getenv("LAUNCH_PROBE_LOG");
    if (logPath) {
        char input[4096] = "";
        ssize_t length = readlink("/proc/self/fd/0", input, sizeof input - 1);
        input[length > 0 ? length : 0] = '\0';
        FILE* log = fopen(logPath, "a");
        if (log) {
            fprintf(log, "program=%s pid=%d ppid=%d sid=%d stdin=%s", argv[0], (int)getpid(), (int)getppid(),
                    (int)getsid(0), input);
            for (int i = 1; i < argc; ++i)
                fprintf(log, " arg=%s", argv[i]);
            fputc('\n', log);
            fclose(log);
        }
    }
    const char* stay = getenv("LAUNCH_PROBE_STAY");
    if (stay && strcmp(stay, "1") == 0) {
        for (;;)
            pause();
    }
    return 0;
}
