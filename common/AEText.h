// AEText.h - converting between Apple-event text descriptors and CFStrings.
#pragma once

#include <AE/AEDataModel.h>
#include <CoreFoundation/CFString.h>

// A new string with the descriptor's text, or null when it holds none that can be read. 'utxt' is
// host-order UTF-16 (a leading host-order U+FEFF is dropped), 'TEXT' is in the system encoding, 'cfst'
// holds a CFStringRef of this process, 'null' yields null; other types go through AECoerceDesc, to
// 'utxt' first and, only when that coercion fails, to 'TEXT'. The descriptor is left untouched.
CFStringRef CreateCFStringFromAEDesc(const AEDesc* desc);

// Fills outDesc with a 'utxt' descriptor of the string's UTF-16 code units (no byte-order mark), which
// the caller disposes of with AEDisposeDesc. Returns noErr, paramErr for a null argument, memFullErr,
// or the status of AECreateDesc; outDesc is filled only on noErr.
OSStatus CreateUniTextDescFromCFString(CFStringRef string, AEDesc* outDesc);
