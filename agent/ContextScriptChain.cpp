// ContextScriptChain.cpp - provider discovery in the bundle resources and the chain of provider scripts.
#include "ContextScriptChain.h"

#include <UserProviders.h>

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFURL.h>

#include <new>

namespace {

ContextScriptInfo* addScripts(ContextScriptInfo* chain, CFArrayRef resources) {
    if (!resources)
        return chain;
    CFIndex count = CFArrayGetCount(resources);
    for (CFIndex index = 0; index < count; ++index) {
        CFTypeRef element = CFArrayGetValueAtIndex(resources, index);
        if (!element || CFGetTypeID(element) != CFURLGetTypeID())
            continue;
        auto url = static_cast<CFURLRef>(element);
        FSRef fileRef;
        Boolean madeRef = CFURLGetFSRef(url, &fileRef);
        CFRetainPtr<CFURLRef> withoutExtension =
            adoptCF(CFURLCreateCopyDeletingPathExtension(kCFAllocatorDefault, url));
        CFRetainPtr<CFStringRef> name;
        if (withoutExtension)
            name = adoptCF(CFURLCopyLastPathComponent(withoutExtension.get()));
        if (madeRef)
            chain = AddScriptToChain(chain, name.leakRef(), &fileRef);
    }
    return chain;
}

} // namespace

ContextScriptInfo* FindContextProviders(CFBundleRef bundle, CFStringRef subfolder) {
    CFRetainPtr<CFArrayRef> resources = adoptCF(CFBundleCopyResourceURLsOfType(bundle, nullptr, subfolder));
    return addScripts(nullptr, resources.get());
}

ContextScriptInfo* AddUserContextProviders(ContextScriptInfo* chain, CFStringRef subfolder) {
    CFRetainPtr<CFArrayRef> scripts = adoptCF(CopyUserContextProviderURLs(subfolder));
    return addScripts(chain, scripts.get());
}

ContextScriptInfo* AddScriptToChain(ContextScriptInfo* chain, CFStringRef name, const FSRef* fileRef) {
    auto* record = new (std::nothrow) ContextScriptInfo{name, *fileRef, 0, chain};
    if (!record) {
        if (name)
            CFRelease(name);
        return chain;
    }
    return record;
}

ContextScriptInfo* FindScriptByName(ContextScriptInfo* chain, CFStringRef processName) {
    if (!processName)
        return nullptr;
    for (ContextScriptInfo* record = chain; record; record = record->next) {
        if (!record->name)
            continue;
        if (CFStringCompare(record->name, processName, 0) == kCFCompareEqualTo)
            return record;
    }
    return nullptr;
}

void ReleaseScriptChain(ComponentInstance component, ContextScriptInfo* chain) {
    while (chain) {
        ContextScriptInfo* next = chain->next;
        if (chain->name)
            CFRelease(chain->name);
        if (chain->scriptID != kOSANullScript)
            OSADispose(component, chain->scriptID);
        delete chain;
        chain = next;
    }
}
