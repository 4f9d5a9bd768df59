// X11RunLoopHook.cpp - hands the readiness of the layer's X connection to the main run loop.
#include "X11Connection.h"

namespace carbon::x11 {

void attachToRunLoop(Connection&)
{
    // Until the run loop can watch a descriptor, whoever runs the loop calls drainConnectionEvents().
}

} // namespace carbon::x11
