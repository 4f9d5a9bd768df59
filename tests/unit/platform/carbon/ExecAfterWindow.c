/* ExecAfterWindow.c - a window of its own, then another program in the same process.
 *
 *   processes_exec_after_window TITLE PROGRAM [ARGUMENT...]
 *
 * Maps a window titled TITLE and waits; SIGUSR1 makes the process replace its program with PROGRAM
 * (exec), as launcher scripts do. The X connection is close-on-exec, so the window goes with it. */
#include <X11/Xlib.h>

#include <signal.h>
#include <unistd.h>

static char** sNext;

static void replaceProgram(int signal) {
    (void)signal;
    execvp(sNext[0], sNext);
    _exit(127);
}

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    sNext = argv + 2;
    signal(SIGUSR1, replaceProgram);
    /* The starting process may have blocked the signal; the mask is inherited. */
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_UNBLOCK, &usr1, NULL);
    Display* display = XOpenDisplay(NULL);
    if (!display)
        return 1;
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 20, 20, 200, 100, 0, 0, 0);
    XStoreName(display, window, argv[1]);
    XMapWindow(display, window);
    XFlush(display);
    for (;;)
        pause();
}
