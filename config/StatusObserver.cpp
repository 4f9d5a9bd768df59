// StatusObserver.cpp - the agent row: running test by creator code, start, quit and the waits.
#include "AgentApplication.h"
#include "StatusController.h"

#include <AE/AEDataModel.h>
#include <AE/AEDescOwner.h>
#include <AE/AppleEvents.h>
#include <AppKit/NSLog.h>
#include <Carbon/Processes.h>
#include <LaunchServices/LaunchServices.h>

namespace {

// The number of process-list looks after a launch or quit request; each failed look is followed by
// mPauseBetweenChecks, so the longest wait is ten looks and ten pauses.
constexpr int kObserverChecks = 10;

} // namespace

// Walks the Process Manager's list starting from kNoProcess and returns true at the first process
// whose creator signature equals mObserverCreatorCode; it returns false when the list ends.
Boolean StatusController::isObserverRunning() {
    ProcessSerialNumber psn{0, kNoProcess};
    while (GetNextProcess(&psn) == noErr) {
        ProcessInfoRec info{};
        info.processInfoLength = sizeof info;
        // Null name and application-reference pointers tell GetProcessInformation to fill in only
        // the fixed fields, such as processSignature.
        info.processName = nullptr;
        info.processAppRef = nullptr;
        if (GetProcessInformation(&psn, &info) == noErr && info.processSignature == mObserverCreatorCode)
            return true;
    }
    return false;
}

// Opens the agent bundle through Launch Services, then polls until the agent is listed.
// mIsObserverRunning keeps the last result, so it stays false when the agent never appeared within
// kObserverChecks looks.
void StatusController::startKeyvaneAgent() {
    CFRetainPtr<CFURLRef> agent = CopyKeyvaneAgentURL();
    if (!agent)
        return;
    if (LSOpenCFURLRef(agent.get(), nullptr) != noErr) {
        NSLog(CFSTR("An error ocurred while launching KeyvaneAgent.app"));
        return;
    }
    for (int check = 0; check < kObserverChecks; ++check) {
        mIsObserverRunning = isObserverRunning();
        if (mIsObserverRunning)
            break;
        mPauseBetweenChecks();
    }
}

// Addresses the quit Apple event by the agent's creator signature and sends it without waiting for
// a reply. It then polls until the agent is no longer listed; mIsObserverRunning stays true if it
// is still running after the last look.
void StatusController::quitKeyvaneAgent() {
    AEDescOwner address;
    OSType signature = mObserverCreatorCode;
    if (AECreateDesc(typeApplSignature, &signature, sizeof signature, address.initializeInto()) != noErr) {
        NSLog(CFSTR("Keyvane->quitKeyvaneAgent: AECreateDesc returned error"));
        return;
    }
    AEDescOwner event;
    OSErr status = AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, address.get(),
                                      kAutoGenerateReturnID, kAnyTransactionID, event.initializeInto());
    if (status != noErr) {
        NSLog(CFSTR("Keyvane->quitKeyvaneAgent: AECreateAppleEvent returned error"));
        return;
    }
    AEDescOwner reply;
    // Whether it arrived shows in the checks below.
    AESend(event.get(), reply.initializeInto(), kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr,
           nullptr);

    for (int check = 0; check < kObserverChecks; ++check) {
        mIsObserverRunning = isObserverRunning();
        if (!mIsObserverRunning)
            break;
        mPauseBetweenChecks();
    }
}
