// KWinSession.h - the process's connection to a KDE Plasma session's bus: global shortcuts through
// kglobalaccel, and the active window followed through a KWin script that reports each activation
// (internal).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace carbon::wayland {
class PrimarySelection;
}

namespace carbon::kwin {

// The kglobalaccel component every process of the platform registers its shortcuts under; each names
// its actions after its pid, so each takes only its own presses.
inline constexpr const char* kComponent = "macplatform";

// Qt's key code for a virtual key code and Carbon modifiers, as kglobalaccel stores shortcuts (the
// key's US-layout symbol, plus Qt's modifier bits); nothing for a key kglobalaccel cannot name.
std::optional<int> kglobalaccelKey(uint32_t virtualKeyCode, uint32_t carbonModifiers);

// The KWin script that reports the active window's pid and caption to `busName` at each activation and
// each retitling of the active window (Plasma 5's and 6's names both).
std::string frontWindowScript(const std::string& busName);

class Session {
  public:
    // The session's connection, made at the first call; nullptr outside a KWin session, when the bus
    // does not answer (then once more at a later call), and in a child forked after it was made.
    static Session* shared();

    // Registers the action under kComponent and asks kglobalaccel for `key`: the keys it assigned
    // (empty when another component holds the key), or nothing when it did not answer (with why).
    std::optional<std::vector<int>> bind(const std::string& action, const std::string& friendlyName, int key,
                                         std::string* error);
    // Removes the action from kglobalaccel (and from its saved shortcuts).
    void unbind(const std::string& action);

    // Called with the action of each press and release of kComponent's shortcuts, in order, from the main
    // loop; a press or release that arrives while one is handled waits until it has returned.
    void setShortcutListener(std::function<void(const std::string& action, bool pressed)> listener);

    // The process of the active window and its caption, as the KWin script last reported them; nothing
    // when no window is active or KWin never reported.
    std::optional<int> focusedPid();
    std::optional<std::string> focusedTitle();

    // The primary selection through wlr data control, with the active window's process noted at each new
    // selection; opened at the first call. Nothing when KWin offers no data control (said once).
    wayland::PrimarySelection* primarySelection();

    struct State;
    ~Session();

  private:
    explicit Session(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace carbon::kwin
