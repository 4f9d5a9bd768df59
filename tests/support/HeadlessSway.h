// HeadlessSway.h - a sway without screens or input devices for one test program, in a private runtime
// folder; as root (which sway refuses) it runs as the user "nobody". sway and the keyboard it is given
// end with the test process, even one that dies before its fixture stops them.
#pragma once

#include "HandPress.h"

#include <chrono>
#include <initializer_list>
#include <string>
#include <sys/types.h>
#include <vector>

class HeadlessSway {
  public:
    // Starts sway with the given configuration text and waits until its IPC answers. started() tells
    // whether it did; why() says why not (sway not installed, no answer in time).
    explicit HeadlessSway(const std::string& configuration);
    ~HeadlessSway();
    HeadlessSway(const HeadlessSway&) = delete;
    HeadlessSway& operator=(const HeadlessSway&) = delete;

    bool started() const { return m_started; }
    const std::string& why() const { return m_why; }
    const std::string& ipcSocket() const { return m_ipcSocket; }
    const std::string& runtimeFolder() const { return m_runtimeFolder; }
    // The name of the Wayland socket sway chose in the runtime folder ("wayland-1"), empty without one.
    std::string waylandDisplay() const;
    // Gives the seat a keyboard for as long as this sway runs (a virtual one, through wtype), as a real
    // session has one: without it no client ever has the keyboard focus, and GTK counts no window
    // active. Returns once sway lists the keyboard; a second call keeps the first keyboard. Empty on
    // success, else why not.
    std::string attachKeyboard();

    // WAYLAND_DISPLAY and XDG_RUNTIME_DIR for a client of this sway.
    std::vector<std::string> clientEnvironment() const;

    // Presses `key` (a keysym name: "F5", "a") with the modifiers (wtype's names: "ctrl", "alt",
    // "logo", "shift") through wtype as a hand does: modifiers down with short gaps, the key held for
    // the given time, then everything up in reverse. Empty on success, else what went wrong ("wtype
    // is not installed" among others).
    std::string pressLikeAHand(std::initializer_list<const char*> modifiers, const char* key,
                               testsupport::Hold hold = testsupport::Hold::held) const;
    // The same with the key held for the given time (past the keyboard's repeat delay, say).
    std::string pressAndHold(std::initializer_list<const char*> modifiers, const char* key,
                             std::chrono::milliseconds hold) const;
    // Presses `key` without modifiers for a GTK 3 client (a menu, a dialog), then taps Shift. wtype's
    // keymap holds only the keys it types, in the order typed, and GTK 3.24 on Wayland finds no key for
    // the keymap's highest key code when it looks up its key bindings (Escape, arrows, Return): the key
    // pressed alone would be that last code, and no binding would see it. A real keyboard's keymap reaches
    // far past its keys.
    std::string pressInGtk(const char* key, testsupport::Hold hold = testsupport::Hold::tapped) const;

  private:
    // wtype with the modifiers held around the key, then `then` (if any) tapped alone.
    std::string runWtype(std::initializer_list<const char*> modifiers, const char* key,
                         std::chrono::milliseconds hold, const char* then) const;

    std::string m_runtimeFolder;
    std::string m_ipcSocket;
    std::string m_why;
    pid_t m_pid = -1;
    pid_t m_keyboard = -1;
    bool m_started = false;
};
