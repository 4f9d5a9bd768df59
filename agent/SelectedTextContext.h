// SelectedTextContext.h - the built-in text source for applications without a helper inside: the text
// the window system holds as the front application's selection.
#pragma once

#include <AE/AEDataModel.h>
#include <Carbon/Processes.h>
#include <CoreFoundation/CFDate.h>

// How long a press waits at most for the selection's owner to hand its text over: as long as for the
// helper's answer. A browser or office suite on a busy machine may take a few hundred milliseconds,
// and the press is better late than empty; a hung owner costs no more than this.
constexpr CFTimeInterval kSelectedTextTimeout = 1.0;

// On text selected in a window of the process (CopyProcessSelectedText), *context becomes a
// typeUnicodeText descriptor of it; otherwise *context is left as it was. A selection owned by another
// application is not this one's and gives nothing. A time-out writes one line to standard error.
void CreateSelectedTextContext(const ProcessSerialNumber* process, AEDesc* context);
