// ContextScripts.cpp - loading a context-provider script and turning the value it returns into a context.
#include "KeyvaneAgentDelegate.h"
#include "KeyvaneLibrary.h"

#include <AE/AEDataModel.h>
#include <OSA/OSA.h>

#include <cstdio>

OSAID KeyvaneAgentDelegate::loadAppleScript(const FSRef* scriptFile) {
    // The component may have failed to open at launch; a provider request tries again.
    if (!mOSAComponent)
        mOSAComponent = scripting::openProviderScriptingComponent();

    OSAID scriptID = kOSANullScript;
    OSAError err = OSALoadFile(mOSAComponent, scriptFile, nullptr, kOSAModeNull, &scriptID);
    if (err != noErr) {
        std::printf("Keyvane Agent->LoadAppleScript. OSALoadFile returned error: %d\n",
                    static_cast<int>(err));
        std::fflush(stdout);
        return kOSANullScript;
    }
    return scriptID;
}

void KeyvaneAgentDelegate::executeAppleScript(OSAID scriptID, AEDesc* resultDesc, Boolean getTextResult) {
    // A script that failed to load has been reported by loadAppleScript already; it has nothing to run,
    // so the request costs one line, not two.
    if (scriptID == kOSANullScript || !resultDesc)
        return;

    OSAID resultID = kOSANullScript;
    OSAError err = OSAExecute(mOSAComponent, scriptID, kOSANullScript, kOSAModeCanInteract, &resultID);
    if (err != noErr) {
        std::printf("Keyvane Agent->ExecuteAppleScript. OSAExecute returned error: %d\n",
                    static_cast<int>(err));
        std::fflush(stdout);
        return;
    }

    // A script that returns nothing (nil) gives no context, which is no error.
    if (resultID == kOSANullScript)
        return;

    if (getTextResult) {
        // Whatever the script returned, its display form is the text.
        err = OSADisplay(mOSAComponent, resultID, typeUnicodeText, kOSAModeDisplayForHumans, resultDesc);
    } else {
        AEDesc resultValue = {typeNull, nullptr};
        if (OSACoerceToDesc(mOSAComponent, resultID, typeWildCard, kOSAModeNull, &resultValue) == noErr) {
            if (resultValue.descriptorType == typeAEList) {
                *resultDesc = resultValue; // the caller owns it now
            } else {
                err = AECreateList(nullptr, 0, false, resultDesc);
                if (err == noErr)
                    err = AEPutDesc(resultDesc, 1, &resultValue);
                if (err != noErr) {
                    AEDisposeDesc(resultDesc); // a failure leaves the null descriptor
                    AEInitializeDesc(resultDesc);
                }
                AEDisposeDesc(&resultValue);
            }
        }
    }

    OSADispose(mOSAComponent, resultID);

    if (err != noErr) {
        std::printf("Keyvane Agent->LoadAppleScript. OSADisplay returned error: %d\n", static_cast<int>(err));
        std::fflush(stdout);
    }
}
