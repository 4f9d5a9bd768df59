// SwaySession.h - the process's connections to sway in a sway session: requests, and the events that
// bring hot-key presses and follow the focused window (internal).
#pragma once

#include "carbon/SwayIpc.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace runloop {
class DescriptorWatch;
}

namespace carbon::wayland {
class PrimarySelection;
}

namespace carbon::sway {

class Session {
  public:
    // The session's connections, made at the first call; nullptr outside a sway session or when sway
    // does not answer (then once more at a later call, as X11's connection is opened again).
    static Session* shared();

    // Runs commands (separated by ';') and gives each one's outcome in order; nothing when sway did not
    // answer, with the reason.
    std::optional<std::vector<SwayCommandResult>> runCommands(const std::string& commands,
                                                              std::string* error);
    // The payload of a request's reply; nothing when sway did not answer.
    std::optional<std::string> request(SwayMessageType type, std::string* error);

    // The process of the focused window; nothing when no window has the focus. Followed from window and
    // workspace events, so a key press asks sway nothing; asked again only after a change the events do
    // not tell whole (the focused window closed, another workspace shown).
    std::optional<int> focusedPid();
    // The focused window's title, followed the same way; nothing when no window has the focus.
    std::optional<std::string> focusedTitle();

    // Called with the command of each binding that ran ("nop …"), in the order sway ran them, from the
    // main run loop in every mode.
    void setBindingListener(std::function<void(const std::string& command)> listener);

    // The primary selection followed through wlr data control on a Wayland connection of its own, with
    // the focused process noted at each new selection; opened at the first call (a process registering
    // its first hot key makes it, so the selection made before a press has a known maker). Nothing when
    // the compositor offers no data control of the primary selection (said once).
    wayland::PrimarySelection* primarySelection();

    // Reads the events that have arrived, as the run loop does when the event connection is readable.
    void drainEvents();

    ~Session();

  private:
    Session(std::unique_ptr<SwayIpc> requests, std::unique_ptr<SwayIpc> events);
    void readEvents();
    void handleEvent(const SwayMessage& event);
    void refreshFocus();
    const std::optional<SwayWindow>& focused();
    void closeEvents(const std::string& why);

    int m_owner; // the process that made the connections
    std::unique_ptr<SwayIpc> m_requests;
    std::unique_ptr<SwayIpc> m_events;
    std::unique_ptr<runloop::DescriptorWatch> m_watch;
    std::function<void(const std::string&)> m_bindingListener;
    std::deque<std::string> m_pendingBindings;
    bool m_delivering = false;
    std::optional<SwayWindow> m_focused;
    bool m_focusStale = true;
    std::unique_ptr<wayland::PrimarySelection> m_primarySelection;
    bool m_primarySelectionTried = false;
};

} // namespace carbon::sway
