// HeadlessKWin.h - a KWin without screens or input devices for one test program, on a session bus of its
// own, in a private runtime folder; as root it runs as the user "nobody".
#pragma once

#include "HandPress.h"

#include <chrono>
#include <initializer_list>
#include <string>
#include <sys/types.h>
#include <vector>

class HeadlessKWin {
  public:
    // Starts a session bus and KWin on it, and waits until KWin serves org.kde.KWin and
    // org.kde.kglobalaccel. started() tells whether it did; why() says why not (kwin_wayland not
    // installed, no answer in time).
    HeadlessKWin();
    ~HeadlessKWin();
    HeadlessKWin(const HeadlessKWin&) = delete;
    HeadlessKWin& operator=(const HeadlessKWin&) = delete;

    bool started() const { return m_started; }
    const std::string& why() const { return m_why; }
    const std::string& runtimeFolder() const { return m_runtimeFolder; }
    const std::string& busAddress() const { return m_busAddress; }
    static constexpr const char* kWaylandDisplay = "kwin-test";

    // WAYLAND_DISPLAY, XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS for a client of this KWin.
    std::vector<std::string> clientEnvironment() const;

    // Presses the key (an evdev code of linux/input-event-codes.h: KEY_F5) with the modifiers (evdev
    // codes: KEY_LEFTCTRL) through KWin's fake input (the program KWinFakeKeys) as a hand does: modifiers
    // down with short gaps, the key held for the given time, then everything up in reverse. Empty on success,
    // else what went wrong.
    std::string pressLikeAHand(std::initializer_list<int> modifiers, int key,
                               testsupport::Hold hold = testsupport::Hold::held) const;
    std::string pressAndHold(std::initializer_list<int> modifiers, int key,
                             std::chrono::milliseconds hold) const;

  private:
    // setpriv's words that run a command as KWin's user ("nobody") when the tests run as root; none else.
    static std::vector<std::string> asKWinsUser();
    pid_t spawn(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                const std::string& logName);

    std::string m_runtimeFolder;
    std::string m_busAddress;
    std::string m_why;
    pid_t m_bus = -1;
    pid_t m_kwin = -1;
    bool m_started = false;
};
