// ContextScripts.cpp - loading a context-provider script and turning the value it returns into a context.
#include "KeyvaneAgentDelegate.h"
#include "KeyvaneLibrary.h"

#include <AE/AEDataModel.h>
#include <AE/AEDescOwner.h>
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
        AEDescOwner resultValue;
        if (OSACoerceToDesc(mOSAComponent, resultID, typeWildCard, kOSAModeNull,
                            resultValue.initializeInto()) == noErr) {
            if (resultValue.type() == typeAEList) {
                *resultDesc = resultValue.release(); // the caller owns it now
            } else {
                AEDescOwner list;
                err = AECreateList(nullptr, 0, false, list.initializeInto());
                if (err == noErr)
                    err = AEPutDesc(list.get(), 1, resultValue.get());
                if (err == noErr) // a failure leaves the null descriptor
                    *resultDesc = list.release();
            }
        }
    }

    OSADispose(mOSAComponent, resultID);

    if (err != noErr) {
        std::printf("Keyvane Agent->LoadAppleScript. OSADisplay returned error: %d\n", static_cast<int>(err));
        std::fflush(stdout);
    }
}
