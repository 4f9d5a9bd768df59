// MenuTrackingControl.h - ending the menu that is tracking, for the application's own teardown.
#pragma once

namespace appkit {

// Closes the menu that is tracking, if any, as if the user had dismissed it; its nested run loop then
// returns. Used by NSApplication::terminate, which cannot end the main loop while a menu tracks.
void cancelMenuTracking();

} // namespace appkit
