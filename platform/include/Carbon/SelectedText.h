/* SelectedText.h - the text a running process has selected, as the window system holds it for that process.
 *
 * Ownership: CopyProcessSelectedText returns a string with one reference that belongs to the caller,
 * who gives it back with CFRelease.
 *
 * The text comes from the window system's primary selection, and only while a window of the given
 * process owns it: a selection that another application made (a stale one, or one made in a window
 * behind) never passes for this process's. In a sway session, where a selection does not name its
 * maker, it counts as the process's when one of its windows had the focus as it was made (the
 * selection there before the process began following it counts as nobody's). The selection's owner is
 * asked to convert it with the caller waiting at most the time-out it gives; an owner that is slow or
 * hung costs no more than that. */
#ifndef MACPLATFORM_CARBON_SELECTEDTEXT_H
#define MACPLATFORM_CARBON_SELECTEDTEXT_H

#include <Carbon/Processes.h>
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFString.h>
#include <MacTypes.h>

MP_EXTERN_C_BEGIN

enum {
    noScrapErr = -100, /* nothing is selected, or another process owns the selection */
    noTypeErr = -102   /* the owner offers no text, an empty text, or text that is not valid */
};

/* The largest text handed over, in bytes; an owner that sends more is refused with noTypeErr. */
enum { kSelectedTextMaximumBytes = 16 * 1024 * 1024 };

/* Copies the text selected in a window of the process into *text (noErr). Otherwise *text is NULL
 * and the result says why: paramErr for a NULL argument or a time-out that is not positive;
 * procNotFound when the process does not run or no display can be reached; noScrapErr or noTypeErr
 * as above; errAETimeout when the owner has not answered within `timeout` seconds. Text offered in
 * UTF-8 is preferred, Latin-1 is taken otherwise; a transfer in parts is followed to its end within the
 * same time-out. Runs on the main thread; events of other kinds that come meanwhile wait for the run
 * loop as usual. */
MP_EXPORT OSStatus CopyProcessSelectedText(const ProcessSerialNumber* psn, CFTimeInterval timeout,
                                           CFStringRef* text);

MP_EXTERN_C_END

#endif
