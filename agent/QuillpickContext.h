// QuillpickContext.h - the agent's side of the request for the front application's selected text.
#pragma once

#include <AE/AEDataModel.h>
#include <Carbon/Processes.h>
#include <CoreFoundation/CFString.h>

// Asks the text-selection helper inside the front application (the port "Quillpick for <name>-<high>_<low>",
// with the front process's serial number) for its selected text. On a reply with data, *context becomes
// a typeUnicodeText descriptor of it, without a leading byte-order mark in this host's order; otherwise
// *context is left as it was. No port is silent; a failed send or receive writes one line to standard
// error. Does nothing when either argument is missing. Blocks at most 1 s to send and 1 s to receive.
void CreateQuillpickContext(CFStringRef processName, AEDesc* context);

// While one lives, CreateQuillpickContext takes this serial number for the front process instead of
// asking the window system again: a shortcut run asks once per press, so the helper's port is named
// after the same answer that gave the application's name. Scopes nest; the innermost one counts.
class ScopedFrontProcess {
  public:
    explicit ScopedFrontProcess(const ProcessSerialNumber& frontProcess);
    ~ScopedFrontProcess();
    ScopedFrontProcess(const ScopedFrontProcess&) = delete;
    ScopedFrontProcess& operator=(const ScopedFrontProcess&) = delete;

  private:
    ProcessSerialNumber m_frontProcess;
    ScopedFrontProcess* m_enclosing;
    // A port found missing in this scope: the application carries no helper, and asking again for the
    // other kind of context in the same run need not look again.
    CFStringRef m_missingPort = nullptr;
    friend void CreateQuillpickContext(CFStringRef, AEDesc*);
};
