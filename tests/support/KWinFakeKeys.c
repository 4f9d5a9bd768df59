/* KWinFakeKeys.c - presses keys through KWin's fake input protocol as a hand does, for the tests of KDE
 * Plasma sessions: `KWinFakeKeys HOLD_MS KEY [MODIFIER...]` (evdev codes) puts each modifier down 30 ms
 * apart, holds the key HOLD_MS, and lets everything up in reverse, 30 ms apart. A program of its own so
 * that it runs as KWin's user: KWin identifies the clients of restricted protocols by their executable,
 * which it cannot read of another user's process. */
#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static struct org_kde_kwin_fake_input* input;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4 && !input)
        input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void globalRemove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener listener = {global, globalRemove};

static void pause(long milliseconds) {
    struct timespec span = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&span, NULL);
}

static void send(struct wl_display* display, long code, int down, long after) {
    org_kde_kwin_fake_input_keyboard_key(
        input, (uint32_t)code, down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    wl_display_flush(display);
    pause(after);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: KWinFakeKeys HOLD_MS KEY [MODIFIER...]\n");
        return 2;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "cannot connect to the compositor\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, NULL);
    wl_display_roundtrip(display);
    if (!input) {
        fprintf(stderr, "the compositor offers no fake input (version 4)\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(input, "Keyvane tests", "pressing keys as a hand does");
    long hold = strtol(argv[1], NULL, 10);
    long key = strtol(argv[2], NULL, 10);
    for (int i = 3; i < argc; ++i)
        send(display, strtol(argv[i], NULL, 10), 1, 30);
    send(display, key, 1, hold);
    send(display, key, 0, 30);
    for (int i = argc - 1; i >= 3; --i)
        send(display, strtol(argv[i], NULL, 10), 0, 30);
    int status = wl_display_roundtrip(display) < 0 ? 1 : 0;
    org_kde_kwin_fake_input_destroy(input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return status;
}
