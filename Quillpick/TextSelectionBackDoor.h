// TextSelectionBackDoor.h - the helper's one object: a named port in the host application that answers with
// its selected text.
#pragma once

#include <CoreFoundation/CFMessagePort.h>

namespace quillpick {

// Serves "Quillpick for <process name>-<high>_<low>" (the serial number's halves) on the run loop of the
// thread that made it, in the default mode only. Every message is the same request; the reply is the
// selected text as UTF-16 in host order after a byte-order mark, or no data.
class TextSelectionBackDoor {
  public:
    // nullptr while the application does not exist yet (no display opened): then nothing is registered.
    static TextSelectionBackDoor* create();
    ~TextSelectionBackDoor();
    TextSelectionBackDoor(const TextSelectionBackDoor&) = delete;
    TextSelectionBackDoor& operator=(const TextSelectionBackDoor&) = delete;

  private:
    TextSelectionBackDoor() = default;
    void registerPort();

    CFMessagePortRef mMessagePortRef = nullptr;
};

// The port's callback: the reply data with one reference (released by the port), or nullptr.
CFDataRef TextSelectionListenerProc(CFMessagePortRef local, SInt32 msgid, CFDataRef data, void* info);

} // namespace quillpick
