// AgentApplication.h - finding the agent application inside the configuration application's bundle.
#pragma once

#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

// "KeyvaneAgent32.app", the agent's name as an auxiliary executable of the main bundle.
#define kKeyvaneAgentApp CFSTR("KeyvaneAgent32.app")

// The agent application's absolute URL; null, after logging "Could not find KeyvaneAgent.app", when
// there is no main bundle or the agent is not in it.
CFRetainPtr<CFURLRef> CopyKeyvaneAgentURL(void);
