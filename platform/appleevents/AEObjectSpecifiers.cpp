// AEObjectSpecifiers.cpp - CreateObjSpecifier: a record of class, key form, key data and container.
#include "appleevents/AEStorage.h"

#include <AE/AEObjects.h>

OSErr CreateObjSpecifier(DescType desiredClass, AEDesc* theContainer, DescType keyForm, AEDesc* keyData,
                         Boolean disposeInputs, AEDesc* objSpecifier) {
    // The output is cleared before any check, so every failure leaves it typeNull.
    ae::setNull(objSpecifier);
    OSErr status = noErr;
    if (!theContainer || !keyData || !objSpecifier)
        status = paramErr;
    AEDesc record = ae::nullDesc();
    if (status == noErr)
        status = AECreateList(nullptr, 0, true, &record);
    if (status == noErr)
        status = AEPutKeyPtr(&record, keyAEDesiredClass, typeType, &desiredClass, sizeof desiredClass);
    if (status == noErr)
        status = AEPutKeyPtr(&record, keyAEKeyForm, typeEnumerated, &keyForm, sizeof keyForm);
    if (status == noErr)
        status = AEPutKeyDesc(&record, keyAEKeyData, keyData);
    if (status == noErr)
        status = AEPutKeyDesc(&record, keyAEContainer, theContainer);
    if (status == noErr)
        status = AECoerceDesc(&record, typeObjectSpecifier, objSpecifier);
    // The temporary record is disposed on success and failure alike. When disposeInputs is set,
    // the inputs are disposed too, even if creation failed.
    AEDisposeDesc(&record);
    if (disposeInputs) {
        AEDisposeDesc(theContainer);
        AEDisposeDesc(keyData);
    }
    return status;
}
