// MainLoopDispatch.h - whether a loop callback is running, and work to do once it has returned (internal).
//
// For platform code that must not act in the middle of a callback (a hot-key reload that unregisters and
// registers again from one handler) but at once when no loop runs.
#pragma once

#include <functional>

namespace runloop {

// True while the calling thread is inside a dispatch of a main loop: a run-loop source, timer or
// toolkit callback.
bool isDispatching();

// Calls `work` once from the main thread's loop, ahead of ordinary sources, after the current dispatch
// has returned.
void performAfterDispatch(std::function<void()> work);

} // namespace runloop
