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

// The same for a front process the caller has already asked for (a shortcut run asks once per press):
// the helper's port is named after the same answer that gave the application's name.
void CreateQuillpickContext(CFStringRef processName, const ProcessSerialNumber& frontProcess,
                            AEDesc* context);
