// AgentReloadRequest.cpp - telling a running agent to read the shortcuts again, through its control port.
#include "KeyvaneController.h"

#include <CoreFoundation/CFMessagePort.h>

#include <cstdio>

CFStringRef kKeyvaneAgentPortName = nullptr;

namespace {
enum : SInt32 { kReloadShortcutsMessage = 1 };
}

void SendReloadRequestToAgent(void) {
    if (!kKeyvaneAgentPortName)
        kKeyvaneAgentPortName = CFSTR("QuenwickKeyvaneAgent32Port");
    // No port: the agent is not running and reads the preferences when it starts.
    CFRetainPtr<CFMessagePortRef> port =
        adoptCF(CFMessagePortCreateRemote(kCFAllocatorDefault, kKeyvaneAgentPortName));
    if (!port)
        return;
    SInt32 status =
        CFMessagePortSendRequest(port.get(), kReloadShortcutsMessage, nullptr, 0, 0, nullptr, nullptr);
    if (status != kCFMessagePortSuccess)
        std::fprintf(stderr, "An error ocurred when sending request to KeyvaneAgent port: %d\n",
                     static_cast<int>(status));
}
