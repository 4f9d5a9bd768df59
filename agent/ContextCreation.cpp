// ContextCreation.cpp - where the context of the front application comes from, and file lists as contexts.
#include "KeyvaneAgentDelegate.h"

#include "AnsweredSelection.h"
#include "FinderQueries.h"
#include "QuillpickContext.h"
#include "SelectedTextContext.h"

#include <AliasDescriptors.h>

#include <AE/AEDescOwner.h>

OSStatus KeyvaneAgentDelegate::createContext(AEDesc* context, CFStringRef frontAppName,
                                             const ProcessSerialNumber* frontAppPSN, Boolean prefersText) {
    if (!context || !frontAppName)
        return paramErr;
    // Whatever the caller had there is the caller's to dispose of.
    AEInitializeDesc(context);

    // Finder answers for its selection itself, so a provider script named after it is never asked for
    // files. Its status is of no use here: a shorter list, or none, is still the answer.
    if (!prefersText && CFStringCompare(frontAppName, CFSTR("Finder"), 0) == kCFCompareEqualTo) {
        CreateFinderContext(frontAppPSN, context);
        return noErr;
    }
    ContextScriptInfo* providers = prefersText ? mTextContexProviders : mAliasContexProviders;
    if (ContextScriptInfo* script = FindScriptByName(providers, frontAppName)) {
        // Loaded on first use; a script that failed to load keeps ID 0 and is tried again next time.
        if (script->scriptID == kOSANullScript)
            script->scriptID = loadAppleScript(&script->fileRef);
        AEInitializeDesc(context);
        executeAppleScript(script->scriptID, context, prefersText);
        // The script's answer stands, even none: the helper is not asked behind its back.
        return noErr;
    }

    // Without a script of its own, a file manager whose extension answers Finder's query gives its
    // selection the same way; a script named after it still has the first word.
    if (!prefersText && CreateAnsweredSelectionContext(frontAppPSN, context, mFileManagerFirstReply))
        return noErr;

    // Without a script, the selected text is all there is, even when files were preferred.
    if (frontAppPSN)
        CreateQuillpickContext(frontAppName, *frontAppPSN, context);
    else
        CreateQuillpickContext(frontAppName, context);
    // An application without the helper inside may still hold a selection of its own. That source is
    // asked only when text is preferred: with files preferred, the caller's second call for text comes
    // next, and a text script of the application must have its turn before it.
    if (prefersText && (context->descriptorType == typeNull || !context->dataHandle))
        CreateSelectedTextContext(frontAppPSN, context);
    return noErr;
}

void KeyvaneAgentDelegate::createAEListForFiles(CFArrayRef paths) {
    if (!paths || CFArrayGetCount(paths) == 0)
        return;

    mContextDesc.reset();
    if (AECreateList(nullptr, 0, false, mContextDesc.initializeInto()) != noErr)
        return;

    long nextIndex = 1;
    CFIndex count = CFArrayGetCount(paths);
    for (CFIndex index = 0; index < count; ++index) {
        CFTypeRef element = CFArrayGetValueAtIndex(paths, index);
        // A property list from a pasteboard may hold anything; only strings are paths.
        if (!element || CFGetTypeID(element) != CFStringGetTypeID())
            continue;
        FSRef fileRef;
        if (!getFSRefFromPath(static_cast<CFStringRef>(element), &fileRef))
            continue;
        AEDescOwner alias;
        if (createAliasDesc(&fileRef, alias.initializeInto()) != noErr)
            continue;
        if (AEPutDesc(mContextDesc.get(), nextIndex, alias.get()) == noErr)
            ++nextIndex;
    }
}

Boolean KeyvaneAgentDelegate::getFSRefFromPath(CFStringRef path, FSRef* ref) {
    return FSRefFromPOSIXPath(path, ref);
}

OSErr KeyvaneAgentDelegate::createAliasDesc(const FSRef* ref, AEDesc* alias) {
    return CreateAliasDescFromFSRef(ref, alias);
}
