// WaylandPrimarySelection.h - the seat's primary selection read from outside the focused client through
// wlr data control, with the process that had the focus when it was made (internal).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace carbon::wayland {

enum class SelectionOutcome {
    converted, // `bytes` holds the text
    noText,    // the owner offers no text type, sent nothing, or more than the bound
    timedOut,  // the owner did not hand the text over before the deadline
    gone,      // the selection was cleared or its connection lost
};

struct SelectionText {
    SelectionOutcome outcome = SelectionOutcome::noText;
    std::string bytes;
};

// The text types taken, the most wanted first; a type the owner does not offer is passed over.
const std::vector<std::string>& preferredTextTypes();

// The types of `offered` worth asking for, in the order of preferredTextTypes().
std::vector<std::string> textTypesToAsk(const std::vector<std::string>& offered);

class PrimarySelection {
  public:
    // Asked at each new selection for the process that has the keyboard focus.
    using FocusedPid = std::function<std::optional<int>()>;

    // A connection of its own to the compositor of WAYLAND_DISPLAY, following the first seat's primary
    // selection from the main run loop. Nothing (and why) when the compositor offers no data control
    // of the primary selection (zwlr_data_control_manager_v1 version 2) or cannot be reached.
    static std::unique_ptr<PrimarySelection> open(FocusedPid focusedPid, std::string* why);
    ~PrimarySelection();
    PrimarySelection(const PrimarySelection&) = delete;
    PrimarySelection& operator=(const PrimarySelection&) = delete;

    // The process that had the focus when the current selection was made: nothing when nothing is
    // selected, or when the selection was there before this connection (its maker is unknown). Events
    // already sent by the compositor are taken first.
    std::optional<int> ownerPid();

    // The current selection's text, waiting at most until `deadline`; a text longer than `maximumBytes`
    // is refused.
    SelectionText read(std::chrono::steady_clock::time_point deadline, std::size_t maximumBytes);

    struct State;

  private:
    explicit PrimarySelection(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace carbon::wayland
