// ContextCreation.cpp - where the context of the front application comes from, and file lists as contexts.
#include "KeyvaneAgentDelegate.h"

OSStatus KeyvaneAgentDelegate::createContext(AEDesc* context, CFStringRef frontAppName,
                                             const ProcessSerialNumber*, Boolean) {
    if (!context || !frontAppName)
        return paramErr;
    *context = {typeNull, nullptr};
    return noErr;
}

void KeyvaneAgentDelegate::createAEListForFiles(CFArrayRef) {}
Boolean KeyvaneAgentDelegate::getFSRefFromPath(CFStringRef, FSRef*) { return false; }
OSErr KeyvaneAgentDelegate::createAliasDesc(const FSRef*, AEDesc*) { return paramErr; }
