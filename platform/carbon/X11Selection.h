// X11Selection.h - converting a selection on the layer's X connection with a deadline (internal).
#pragma once

#include "carbon/X11Connection.h"

#include <chrono>
#include <optional>
#include <string>

namespace carbon::x11 {

enum class SelectionOutcome {
    converted, // `bytes` holds the value
    refused,   // the owner does not offer that target, or sent something unusable
    lost,      // nobody owns the selection any more
    timedOut,  // no complete answer before the deadline
};

struct SelectionValue {
    SelectionOutcome outcome = SelectionOutcome::refused;
    Atom type = None;
    std::string bytes;
};

// Asks the owner of `selection` to convert it to `target` and waits until `deadline` for the value,
// following an incremental (INCR) transfer to its end. Only events of the requestor window made for
// this one request are taken from the queue; every other event stays there for the run loop. A value
// longer than `maximumBytes` is refused.
SelectionValue convertSelection(Connection& connection, Atom selection, Atom target,
                                std::chrono::steady_clock::time_point deadline, std::size_t maximumBytes);

} // namespace carbon::x11
