// SelectedTextContext.cpp - the front application's selection as a text context.
#include "SelectedTextContext.h"

#include <AEText.h>

#include <Carbon/SelectedText.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <cstdio>

void CreateSelectedTextContext(const ProcessSerialNumber* process, AEDesc* context) {
    if (!process || !context)
        return;
    CFStringRef copied = nullptr;
    // This waits at most kSelectedTextTimeout; copied is adopted before any status check, so a
    // returned string is released on every path.
    OSStatus status = CopyProcessSelectedText(process, kSelectedTextTimeout, &copied);
    CFRetainPtr<CFStringRef> text = adoptCF(copied);
    if (status == errAETimeout) {
        std::fprintf(stderr, "The selection's owner did not hand over its text in time\n");
        return;
    }
    if (status != noErr || !text)
        return;
    // The descriptor is built into a local so that *context stays untouched when conversion fails.
    AEDesc made = {typeNull, nullptr};
    if (CreateUniTextDescFromCFString(text.get(), &made) == noErr)
        *context = made;
}
