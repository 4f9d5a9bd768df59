// AgentApplication.cpp - finds the agent application as an auxiliary executable of the main bundle.
#include "AgentApplication.h"

#include <AppKit/NSLog.h>
#include <CoreFoundation/CFBundle.h>

CFRetainPtr<CFURLRef> CopyKeyvaneAgentURL(void) {
    CFBundleRef mainBundle = CFBundleGetMainBundle();
    CFRetainPtr<CFURLRef> agent;
    if (mainBundle)
        agent = adoptCF(CFBundleCopyAuxiliaryExecutableURL(mainBundle, kKeyvaneAgentApp));
    if (!agent) {
        NSLog(CFSTR("Could not find KeyvaneAgent.app"));
        return nullptr;
    }
    return adoptCF(CFURLCopyAbsoluteURL(agent.get()));
}
