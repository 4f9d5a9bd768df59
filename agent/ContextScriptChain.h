// ContextScriptChain.h - the context-provider scripts of the agent bundle: finding them, looking one up by
// process name, releasing them.
//
// A script's name is its file name without the extension and must equal the process name of the
// application it serves. Records are put in front, so a chain runs in the reverse order of the folder
// listing: of two files with the same name the one listed later is found first.
#pragma once

#include <Carbon/Files.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFString.h>
#include <OSA/OSA.h>

struct ContextScriptInfo {
    CFStringRef name;        // owned; may be null
    FSRef fileRef;           // the script file
    OSAID scriptID;          // the compiled script once loaded, 0 until then
    ContextScriptInfo* next; // the next record, or null
};

// A chain of every resource file of the bundle's `subfolder`, whatever its extension; null when the
// folder is missing or empty. A file whose file reference cannot be made is left out.
ContextScriptInfo* FindContextProviders(CFBundleRef bundle, CFStringRef subfolder);
// Puts the user's scripts for `subfolder` in front of `chain`, so that they are found before the
// bundle's scripts of the same name; returns the new head.
ContextScriptInfo* AddUserContextProviders(ContextScriptInfo* chain, CFStringRef subfolder);
// A new record (script ID 0) in front of `chain`, taking over the reference of `name` and copying the
// file reference; returns the new head, or `chain` unchanged (and `name` released) when the record
// cannot be allocated.
ContextScriptInfo* AddScriptToChain(ContextScriptInfo* chain, CFStringRef name, const FSRef* fileRef);
// The first record from the head whose name equals the process name exactly (case-sensitive); null
// when none does or the name is null.
ContextScriptInfo* FindScriptByName(ContextScriptInfo* chain, CFStringRef processName);
// Releases each record's name, disposes of its loaded script on the component, and frees it.
void ReleaseScriptChain(ComponentInstance component, ContextScriptInfo* chain);
