// GatedSource.h - the GLib source that carries one run-loop item and holds it back outside its modes
// (internal).
#pragma once

#include "runloop/Schedulable.h"

typedef struct _GSource GSource;
struct __CFRunLoop;

namespace runloop {

// A new source (one reference, owned by the caller) attached to the loop's context. It asks the
// loop on every pass whether the item may run in the current mode; while it may not, it neither
// polls the item's descriptors nor wakes for its time.
GSource* createGatedSource(__CFRunLoop* loop, Schedulable* item);

} // namespace runloop
