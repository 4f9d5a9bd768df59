/* keytimer.c - the timing side of the peer comparison: fakes a hot key through XTest on one X connection
 * and measures until the bound action is seen (a file written, seen through inotify, or a menu window
 * mapped); also the two stand-ins the comparison needs: the floor (an X client that grabs the key and
 * writes the file itself) and a plain front window with no helper in it.
 *
 *   keytimer press  KEY FILE COUNT WARMUP GAP_MS [SAMPLES]   press KEY (e.g. C-F5) COUNT+WARMUP times; the
 *                                                            last file written stays for the caller to read
 *   keytimer popup  KEY COUNT WARMUP GAP_MS [SAMPLES]        press KEY until an override-redirect window maps
 *   keytimer pair   KEY_A FILE_A KEY_B FILE_B COUNT WARMUP GAP_MS
 *                                                            press KEY_A and KEY_B in turn (which goes first
 *                                                            changes every pair), GAP_MS before each press;
 *                                                            both files in one folder
 *   keytimer floor  KEY FILE                                 grab KEY, write FILE on each press
 *   keytimer window NAME [TEXT]                              map a plain window, make it active, stay;
 *                                                            with TEXT, own the PRIMARY selection holding it
 *
 * KEY is a key sym name with optional "C-" (Control), "S-", "M-" (Mod1) prefixes. press and popup print
 * "n=<count> median_us=<m> p90_us=<p> p99_us=<q> min_us=<a> max_us=<b> misses=<k>" and, with SAMPLES, every
 * sample in microseconds, one a line. pair prints "n=<pairs> a_median_us=<m> b_median_us=<m>
 * difference_median_us=<d> difference_p10_us=<l> difference_p90_us=<h> misses=<k>", the difference being b -
 * a within each pair: two contenders measured in the same moments, so that what the machine does meanwhile
 * weighs on both alike. The exit status is 0 only when every press was seen. With
 * $KEYTIMER_EXPECT set, press also reads the file after each press and counts in "unexpected=<u>" the
 * presses whose file did not hold exactly that text. With $KEYTIMER_HOLD set, press keeps the key down until
 * the file is seen, as a hand does, and lets go only then. */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

enum { kSeenTimeoutMs = 5000 };

struct HotKey {
    KeyCode key;
    unsigned modifierMask;
    KeyCode modifierKeys[3];
    int modifierCount;
};

static double nowMicroseconds(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1e6 + (double)ts.tv_nsec / 1e3;
}

static void sleepMilliseconds(long ms) {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

static int parseHotKey(Display* display, const char* text, struct HotKey* hotKey) {
    memset(hotKey, 0, sizeof *hotKey);
    while (strlen(text) > 2 && text[1] == '-') {
        KeySym modifier = NoSymbol;
        unsigned mask = 0;
        switch (text[0]) {
        case 'C':
            modifier = XK_Control_L;
            mask = ControlMask;
            break;
        case 'S':
            modifier = XK_Shift_L;
            mask = ShiftMask;
            break;
        case 'M':
            modifier = XK_Alt_L;
            mask = Mod1Mask;
            break;
        default:
            return 0;
        }
        if (hotKey->modifierCount == 3)
            return 0;
        hotKey->modifierKeys[hotKey->modifierCount++] = XKeysymToKeycode(display, modifier);
        hotKey->modifierMask |= mask;
        text += 2;
    }
    KeySym sym = XStringToKeysym(text);
    if (sym == NoSymbol)
        return 0;
    hotKey->key = XKeysymToKeycode(display, sym);
    return hotKey->key != 0;
}

static void fakeKeyDown(Display* display, const struct HotKey* hotKey) {
    for (int i = 0; i < hotKey->modifierCount; ++i)
        XTestFakeKeyEvent(display, hotKey->modifierKeys[i], True, CurrentTime);
    XTestFakeKeyEvent(display, hotKey->key, True, CurrentTime);
    XSync(display, False);
}

static void fakeKeyUp(Display* display, const struct HotKey* hotKey) {
    XTestFakeKeyEvent(display, hotKey->key, False, CurrentTime);
    for (int i = hotKey->modifierCount - 1; i >= 0; --i)
        XTestFakeKeyEvent(display, hotKey->modifierKeys[i], False, CurrentTime);
    XSync(display, False);
}

static void fakePress(Display* display, const struct HotKey* hotKey) {
    for (int i = 0; i < hotKey->modifierCount; ++i)
        XTestFakeKeyEvent(display, hotKey->modifierKeys[i], True, CurrentTime);
    XTestFakeKeyEvent(display, hotKey->key, True, CurrentTime);
    XTestFakeKeyEvent(display, hotKey->key, False, CurrentTime);
    for (int i = hotKey->modifierCount - 1; i >= 0; --i)
        XTestFakeKeyEvent(display, hotKey->modifierKeys[i], False, CurrentTime);
    XSync(display, False);
}

static int compareDoubles(const void* a, const void* b) {
    double x = *(const double*)a;
    double y = *(const double*)b;
    return (x > y) - (x < y);
}

static double percentile(const double* sorted, int count, double fraction) {
    int index = (int)(fraction * (count - 1) + 0.5);
    return sorted[index < count ? index : count - 1];
}

static int sUnexpected = -1; /* presses whose file held other than $KEYTIMER_EXPECT; -1: not checked */

static void report(double* samples, int count, int misses, const char* samplesPath) {
    if (samplesPath) {
        FILE* out = fopen(samplesPath, "w");
        if (out) {
            for (int i = 0; i < count; ++i)
                fprintf(out, "%.1f\n", samples[i]);
            fclose(out);
        }
    }
    if (count == 0) {
        printf("n=0 misses=%d\n", misses);
        return;
    }
    qsort(samples, (size_t)count, sizeof *samples, compareDoubles);
    printf("n=%d median_us=%.1f p90_us=%.1f p99_us=%.1f min_us=%.1f max_us=%.1f misses=%d", count,
           percentile(samples, count, 0.5), percentile(samples, count, 0.9), percentile(samples, count, 0.99),
           samples[0], samples[count - 1], misses);
    if (sUnexpected >= 0)
        printf(" unexpected=%d", sUnexpected);
    printf("\n");
}

/* Waits for a close-after-write (or a rename onto) of `name` in the watched folder; 1 when seen. */
static int waitForFile(int watch, const char* name, int timeoutMs) {
    char buffer[4096] __attribute__((aligned(__alignof__(struct inotify_event))));
    double deadline = nowMicroseconds() + timeoutMs * 1000.0;
    for (;;) {
        int left = (int)((deadline - nowMicroseconds()) / 1000.0);
        if (left < 0)
            return 0;
        struct pollfd pfd = {watch, POLLIN, 0};
        if (poll(&pfd, 1, left) <= 0)
            continue;
        ssize_t length = read(watch, buffer, sizeof buffer);
        for (char* p = buffer; length > 0 && p < buffer + length;) {
            const struct inotify_event* event = (const struct inotify_event*)p;
            if (event->len && strcmp(event->name, name) == 0)
                return 1;
            p += sizeof *event + event->len;
        }
    }
}

static void drain(int watch) {
    char buffer[4096];
    struct pollfd pfd = {watch, POLLIN, 0};
    while (poll(&pfd, 1, 0) > 0 && read(watch, buffer, sizeof buffer) > 0) {
    }
}

/* An inotify watch on the folder of the absolute path `file`, for files written or moved in; `*name` is
 * the file's name within the folder. -1, after a message, when `file` has no folder or the watch fails. */
static int watchFolderOf(const char* file, const char** name) {
    const char* slash = strrchr(file, '/');
    if (!slash) {
        fprintf(stderr, "keytimer: FILE must be an absolute path\n");
        return -1;
    }
    char folder[PATH_MAX];
    snprintf(folder, sizeof folder, "%.*s", (int)(slash - file), file);
    int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0 || inotify_add_watch(watch, folder, IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        perror("keytimer: inotify");
        if (watch >= 0)
            close(watch);
        return -1;
    }
    *name = slash + 1;
    return watch;
}

/* One press of `hotKey` (held until the file is seen with $KEYTIMER_HOLD); the microseconds until `name`
 * was written in the watched folder, or -1 when it never was. */
static double timeOnePress(Display* display, const struct HotKey* hotKey, int watch, const char* name,
                           int held) {
    drain(watch);
    double start = nowMicroseconds();
    if (held)
        fakeKeyDown(display, hotKey);
    else
        fakePress(display, hotKey);
    int seen = waitForFile(watch, name, kSeenTimeoutMs);
    double elapsed = nowMicroseconds() - start;
    if (held)
        fakeKeyUp(display, hotKey);
    return seen ? elapsed : -1;
}

static int runPress(Display* display, const struct HotKey* hotKey, const char* file, int count, int warmup,
                    long gapMs, const char* samplesPath) {
    const char* name = NULL;
    int watch = watchFolderOf(file, &name);
    if (watch < 0)
        return 2;
    const char* expected = getenv("KEYTIMER_EXPECT");
    /* As a hand presses: the key stays down until the action is seen, so the hot key's grab holds the
     * keyboard while the command runs. */
    const int held = getenv("KEYTIMER_HOLD") != NULL;
    sUnexpected = expected ? 0 : -1;
    double* samples = calloc((size_t)count, sizeof *samples);
    int taken = 0;
    int misses = 0;
    for (int i = 0; i < warmup + count; ++i) {
        unlink(file);
        if (gapMs > 0)
            sleepMilliseconds(gapMs);
        double elapsed = timeOnePress(display, hotKey, watch, name, held);
        int seen = elapsed >= 0;
        if (!seen)
            ++misses;
        else if (i >= warmup)
            samples[taken++] = elapsed;
        if (seen && expected && i >= warmup) {
            char contents[256] = "";
            int fd = open(file, O_RDONLY | O_CLOEXEC);
            ssize_t length = fd >= 0 ? read(fd, contents, sizeof contents - 1) : -1;
            if (fd >= 0)
                close(fd);
            contents[length > 0 ? length : 0] = '\0';
            if (strcmp(contents, expected) != 0)
                ++sUnexpected;
        }
    }
    report(samples, taken, misses, samplesPath);
    free(samples);
    return misses == 0 ? 0 : 1;
}

static int runPair(Display* display, const struct HotKey* keys, const char* const* files, int count,
                   int warmup, long gapMs) {
    const char* names[2] = {NULL, NULL};
    int watch = watchFolderOf(files[0], &names[0]);
    if (watch < 0)
        return 2;
    size_t folderLength = (size_t)(names[0] - 1 - files[0]);
    const char* otherSlash = strrchr(files[1], '/');
    if (!otherSlash || (size_t)(otherSlash - files[1]) != folderLength ||
        strncmp(files[1], files[0], folderLength) != 0) {
        fprintf(stderr, "keytimer: both FILEs must be absolute paths in one folder\n");
        close(watch);
        return 2;
    }
    names[1] = otherSlash + 1;
    const int held = getenv("KEYTIMER_HOLD") != NULL;
    double* samples[2] = {calloc((size_t)count, sizeof(double)), calloc((size_t)count, sizeof(double))};
    double* differences = calloc((size_t)count, sizeof(double));
    int taken = 0, misses = 0;
    for (int i = 0; i < warmup + count; ++i) {
        double elapsed[2] = {-1, -1};
        for (int turn = 0; turn < 2; ++turn) {
            int which = (i + turn) % 2;
            unlink(files[which]);
            if (gapMs > 0)
                sleepMilliseconds(gapMs);
            elapsed[which] = timeOnePress(display, &keys[which], watch, names[which], held);
        }
        if (elapsed[0] < 0 || elapsed[1] < 0) {
            ++misses;
            continue;
        }
        if (i < warmup)
            continue;
        samples[0][taken] = elapsed[0];
        samples[1][taken] = elapsed[1];
        differences[taken] = elapsed[1] - elapsed[0];
        ++taken;
    }
    if (taken > 0) {
        for (int k = 0; k < 2; ++k)
            qsort(samples[k], (size_t)taken, sizeof(double), compareDoubles);
        qsort(differences, (size_t)taken, sizeof(double), compareDoubles);
        printf("n=%d a_median_us=%.1f b_median_us=%.1f difference_median_us=%.1f difference_p10_us=%.1f "
               "difference_p90_us=%.1f misses=%d\n",
               taken, percentile(samples[0], taken, 0.5), percentile(samples[1], taken, 0.5),
               percentile(differences, taken, 0.5), percentile(differences, taken, 0.1),
               percentile(differences, taken, 0.9), misses);
    } else {
        printf("n=0 misses=%d\n", misses);
    }
    free(samples[0]);
    free(samples[1]);
    free(differences);
    return misses == 0 ? 0 : 1;
}

/* An override-redirect top-level window mapping is the menu coming up; Escape closes it again. */
static int runPopup(Display* display, const struct HotKey* hotKey, int count, int warmup, long gapMs,
                    const char* samplesPath) {
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    double* samples = calloc((size_t)count, sizeof *samples);
    int taken = 0;
    int misses = 0;
    int fd = ConnectionNumber(display);
    for (int i = 0; i < warmup + count; ++i) {
        if (gapMs > 0)
            sleepMilliseconds(gapMs);
        while (XPending(display)) {
            XEvent stale;
            XNextEvent(display, &stale);
        }
        double start = nowMicroseconds();
        fakePress(display, hotKey);
        Window menu = None;
        while (menu == None && nowMicroseconds() - start < kSeenTimeoutMs * 1000.0) {
            if (!XPending(display)) {
                struct pollfd pfd = {fd, POLLIN, 0};
                poll(&pfd, 1, 100);
                continue;
            }
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.override_redirect)
                menu = event.xmap.window;
        }
        double elapsed = nowMicroseconds() - start;
        if (menu == None) {
            ++misses;
            continue;
        }
        if (i >= warmup)
            samples[taken++] = elapsed;
        /* Closed again before the next press; the menu holds the keyboard, so Escape goes to it. */
        double closing = nowMicroseconds();
        int closed = 0;
        while (!closed && nowMicroseconds() - closing < kSeenTimeoutMs * 1000.0) {
            XTestFakeKeyEvent(display, escape, True, CurrentTime);
            XTestFakeKeyEvent(display, escape, False, CurrentTime);
            XSync(display, False);
            double tried = nowMicroseconds();
            while (!closed && nowMicroseconds() - tried < 200000.0) {
                if (!XPending(display)) {
                    struct pollfd pfd = {fd, POLLIN, 0};
                    poll(&pfd, 1, 20);
                    continue;
                }
                XEvent event;
                XNextEvent(display, &event);
                closed = (event.type == UnmapNotify && event.xunmap.window == menu) ||
                         (event.type == DestroyNotify && event.xdestroywindow.window == menu);
            }
        }
    }
    report(samples, taken, misses, samplesPath);
    free(samples);
    return misses == 0 ? 0 : 1;
}

static int runFloor(Display* display, const struct HotKey* hotKey, const char* file) {
    Window root = DefaultRootWindow(display);
    /* With and without Caps Lock and Num Lock, as every hot-key daemon grabs. */
    const unsigned extra[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
    for (size_t i = 0; i < sizeof extra / sizeof extra[0]; ++i)
        XGrabKey(display, hotKey->key, hotKey->modifierMask | extra[i], root, True, GrabModeAsync,
                 GrabModeAsync);
    XSync(display, False);
    printf("grabbed\n");
    fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != KeyPress || event.xkey.keycode != hotKey->key)
            continue;
        int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            (void)!write(fd, "floor\n", 6);
            close(fd);
        }
    }
    return 0;
}

/* Answers requests for the PRIMARY selection with the text (UTF8_STRING or STRING), as an application
 * with selected text does. */
static void serveSelection(Display* display, const char* text) {
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom targets = XInternAtom(display, "TARGETS", False);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != SelectionRequest)
            continue;
        XSelectionRequestEvent* request = &event.xselectionrequest;
        Atom property = request->property == None ? request->target : request->property;
        if (request->target == utf8 || request->target == XA_STRING) {
            XChangeProperty(display, request->requestor, property, request->target, 8, PropModeReplace,
                            (const unsigned char*)text, (int)strlen(text));
        } else if (request->target == targets) {
            Atom offered[] = {targets, utf8, XA_STRING};
            XChangeProperty(display, request->requestor, property, XA_ATOM, 32, PropModeReplace,
                            (unsigned char*)offered, 3);
        } else {
            property = None;
        }
        XEvent notice;
        memset(&notice, 0, sizeof notice);
        notice.xselection.type = SelectionNotify;
        notice.xselection.requestor = request->requestor;
        notice.xselection.selection = request->selection;
        notice.xselection.target = request->target;
        notice.xselection.property = property;
        notice.xselection.time = request->time;
        XSendEvent(display, request->requestor, False, 0, &notice);
        XFlush(display);
    }
}

static int runWindow(Display* display, const char* name, const char* selectedText) {
    Window root = DefaultRootWindow(display);
    Window window = XCreateSimpleWindow(display, root, 50, 50, 200, 100, 0, 0, WhitePixel(display, 0));
    XStoreName(display, window, name);
    XClassHint hint = {(char*)name, (char*)name};
    XSetClassHint(display, window, &hint);
    long pid = (long)getpid();
    Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
    XChangeProperty(display, window, netWmPid, XA_CARDINAL, 32, PropModeReplace, (unsigned char*)&pid, 1);
    XMapWindow(display, window);
    XSync(display, False);
    Atom netActive = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    for (int attempt = 0; attempt < 100; ++attempt) {
        XEvent message;
        memset(&message, 0, sizeof message);
        message.xclient.type = ClientMessage;
        message.xclient.window = window;
        message.xclient.message_type = netActive;
        message.xclient.format = 32;
        message.xclient.data.l[0] = 2;
        message.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
        XSync(display, False);
        sleepMilliseconds(50);
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = NULL;
        if (XGetWindowProperty(display, root, netActive, 0, 1, False, XA_WINDOW, &type, &format, &items,
                               &after, &data) == Success &&
            data && items == 1) {
            Window active = *(Window*)data;
            XFree(data);
            if (active == window) {
                if (selectedText) {
                    XSetSelectionOwner(display, XA_PRIMARY, window, CurrentTime);
                    XSync(display, False);
                }
                printf("active\n");
                fflush(stdout);
                if (selectedText)
                    serveSelection(display, selectedText);
                for (;;)
                    pause();
            }
        } else if (data) {
            XFree(data);
        }
    }
    fprintf(stderr, "keytimer: the window never became the active one\n");
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: see the head of keytimer.c\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "keytimer: cannot open the display\n");
        return 2;
    }
    const char* mode = argv[1];
    if (strcmp(mode, "window") == 0)
        return runWindow(display, argv[2], argc > 3 ? argv[3] : NULL);
    int eventBase, errorBase, major, minor;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        fprintf(stderr, "keytimer: no XTest\n");
        return 2;
    }
    struct HotKey hotKey;
    if (!parseHotKey(display, argv[2], &hotKey)) {
        fprintf(stderr, "keytimer: unknown key %s\n", argv[2]);
        return 2;
    }
    if (strcmp(mode, "press") == 0 && argc >= 7)
        return runPress(display, &hotKey, argv[3], atoi(argv[4]), atoi(argv[5]), atol(argv[6]),
                        argc > 7 ? argv[7] : NULL);
    if (strcmp(mode, "popup") == 0 && argc >= 6)
        return runPopup(display, &hotKey, atoi(argv[3]), atoi(argv[4]), atol(argv[5]),
                        argc > 6 ? argv[6] : NULL);
    if (strcmp(mode, "pair") == 0 && argc >= 9) {
        struct HotKey keys[2] = {hotKey};
        if (!parseHotKey(display, argv[4], &keys[1])) {
            fprintf(stderr, "keytimer: unknown key %s\n", argv[4]);
            return 2;
        }
        const char* files[2] = {argv[3], argv[5]};
        return runPair(display, keys, files, atoi(argv[6]), atoi(argv[7]), atol(argv[8]));
    }
    if (strcmp(mode, "floor") == 0 && argc >= 4)
        return runFloor(display, &hotKey, argv[3]);
    fprintf(stderr, "usage: see the head of keytimer.c\n");
    return 2;
}
