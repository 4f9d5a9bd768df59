// MainLoopDispatch.cpp - dispatch depth and deferred work on the GLib main context the run loops share.
#include "runloop/MainLoopDispatch.h"

#include <glib.h>

#include <utility>

namespace runloop {

bool isDispatching() {
    return g_main_depth() > 0;
}

void performAfterDispatch(std::function<void()> work) {
    auto* pending = new std::function<void()>(std::move(work));
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        pending, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

} // namespace runloop
