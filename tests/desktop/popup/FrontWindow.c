/* FrontWindow.c - a plain X window that becomes the desktop's active one, so that its program is the
 * front process; built as "Finder" and as "Editor", since the process name is the program's file name.
 * Prints "ready" once the window manager has made it active; ends on SIGTERM. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdio.h>
#include <unistd.h>

static Window ActiveWindow(Display* display) {
    Atom property = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = NULL;
    Window active = None;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        active = *(Window*)data;
    if (data)
        XFree(data);
    return active;
}

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (!display)
        return 1;
    Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 40, 40, 240, 120, 0, 0, 0xdddddd);
    long pid = (long)getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, (unsigned char*)&pid, 1);
    XMapWindow(display, window);
    XSync(display, False);
    for (int attempt = 0; attempt < 500 && ActiveWindow(display) != window; ++attempt)
        usleep(10000);
    printf("%s\n", ActiveWindow(display) == window ? "ready" : "not active");
    fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
