// AliasDescriptors.h - file contexts from paths: the file a path names and its alias descriptor.
#pragma once

#include <AE/AEDataModel.h>
#include <Carbon/Files.h>
#include <CoreFoundation/CFString.h>

// Fills ref with the file or folder the POSIX path names. False when it names nothing, when the path
// is empty, or when either argument is null.
Boolean FSRefFromPOSIXPath(CFStringRef path, FSRef* ref);

// Fills alias with a typeAlias descriptor of the file, which the caller disposes of (an AEDescOwner's
// initializeInto() fits). paramErr for a null argument; else the status of making the alias or the
// descriptor, and alias is filled only on noErr.
OSErr CreateAliasDescFromFSRef(const FSRef* ref, AEDesc* alias);
