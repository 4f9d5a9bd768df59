// AEDescriptors.cpp - creating, copying, reading and disposing of single descriptors.
#include "appleevents/AEStorage.h"

using namespace ae;

void AEInitializeDesc(AEDesc* desc) {
    setNull(desc);
}

OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result) {
    return guarded([&]() -> OSErr {
        // Cleared before anything can fail, so every error return below leaves the caller's
        // descriptor null instead of holding stale values.
        setNull(result);
        if (!result)
            return paramErr;
        StoragePtr data;
        // makeStorage builds the storage for typeCode from the caller's bytes; on failure nothing
        // has been assigned and result stays null.
        OSErr status = makeStorage(typeCode, dataPtr, dataSize, data);
        if (status != noErr)
            return status;
        *result = makeDesc(typeCode, std::move(data));
        return noErr;
    });
}

OSErr AEDisposeDesc(AEDesc* theAEDesc) {
    if (!theAEDesc)
        return noErr;
    // The descriptor owns its storage outright, so a copy made with AEDuplicateDesc has storage of
    // its own and must be disposed of too.
    delete theAEDesc->dataHandle;
    setNull(theAEDesc);
    return noErr;
}

OSErr AEDuplicateDesc(const AEDesc* theAEDesc, AEDesc* result) {
    return guarded([&]() -> OSErr {
        if (!theAEDesc || !result) {
            setNull(result);
            return paramErr;
        }
        // The source may be the result itself, so copy before writing.
        AEDesc copy = makeDesc(theAEDesc->descriptorType, cloneStorage(theAEDesc->dataHandle));
        *result = copy;
        return noErr;
    });
}

Size AEGetDescDataSize(const AEDesc* theAEDesc) {
    try {
        // Any exception while measuring becomes a size of 0, since this call has no error result.
        return flatSizeOf(storageOf(theAEDesc));
    } catch (...) {
        return 0;
    }
}

OSErr AEGetDescData(const AEDesc* theAEDesc, void* dataPtr, Size maximumSize) {
    return guarded([&]() -> OSErr {
        // A null buffer is accepted only with a maximum size of zero, and a negative size is
        // refused.
        if (!theAEDesc || maximumSize < 0 || (!dataPtr && maximumSize > 0))
            return paramErr;
        copyOut(*theAEDesc, nullptr, dataPtr, maximumSize, nullptr);
        return noErr;
    });
}

OSErr AEReplaceDescData(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* theAEDesc) {
    return guarded([&]() -> OSErr {
        if (!theAEDesc)
            return paramErr;
        StoragePtr data;
        OSErr status = makeStorage(typeCode, dataPtr, dataSize, data);
        if (status != noErr)
            return status;
        // The old storage is deleted only after the new one was built, so a failing makeStorage
        // leaves the descriptor as it was.
        delete theAEDesc->dataHandle;
        *theAEDesc = makeDesc(typeCode, std::move(data));
        return noErr;
    });
}
