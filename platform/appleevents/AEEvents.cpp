// AEEvents.cpp - Apple events as local values: creation and attributes (parameters are keyed items).
#include "appleevents/AEItems.h"

#include <atomic>

using namespace ae;

namespace {

// Return IDs only need to be unique among the events of this process that await a reply.
AEReturnID nextReturnID() {
    // Shared by every thread of the process. Relaxed ordering is enough because only distinct
    // values matter, not their order relative to other memory.
    static std::atomic<std::uint32_t> counter{1};
    for (;;) {
        // Masked to 31 bits so the ID stays nonnegative as a signed value. When the counter wraps,
        // 0x80000000 masks to 0, which is skipped, and the loop goes on to 1.
        // kAutoGenerateReturnID is skipped the same way.
        auto id = static_cast<AEReturnID>(counter.fetch_add(1, std::memory_order_relaxed) & 0x7fffffff);
        if (id != 0 && id != kAutoGenerateReturnID)
            return id;
    }
}

// Copies the raw bytes as they lie in memory, so the class, the ID and the numbers stored below
// are in host byte order.
StoragePtr bytesOf(const void* data, std::size_t size) {
    auto s = std::make_unique<OpaqueAEDataStorageType>(Shape::Bytes);
    const auto* p = static_cast<const std::uint8_t*>(data);
    s->bytes.assign(p, p + size);
    return s;
}

// Tells a missing event (paramErr) apart from a descriptor that is not an event
// (errAENotAppleEvent); out is null unless noErr is returned.
OSErr eventStorage(const AppleEvent* event, OpaqueAEDataStorageType*& out) {
    out = nullptr;
    if (!event)
        return paramErr;
    if (!event->dataHandle || event->dataHandle->shape != Shape::Event)
        return errAENotAppleEvent;
    out = event->dataHandle;
    return noErr;
}

} // namespace

OSErr AECreateAppleEvent(AEEventClass theAEEventClass, AEEventID theAEEventID, const AEAddressDesc* target,
                         AEReturnID returnID, AETransactionID transactionID, AppleEvent* result) {
    return guarded([&]() -> OSErr {
        // Cleared first so that a failure while storing the target leaves result null; the partly
        // built event is freed with its unique_ptr.
        setNull(result);
        if (!result)
            return paramErr;
        auto event = std::make_unique<OpaqueAEDataStorageType>(Shape::Event);
        event->height = 1;
        // Only the automatic value is replaced; any other return ID, zero included, is stored as
        // given.
        if (returnID == kAutoGenerateReturnID)
            returnID = nextReturnID();
        // Class and ID are stored as typeType, the type that dispatchEvent asks for when it reads
        // them back.
        putKeyed(*event, event->attributes, keyEventClassAttr, typeType,
                 bytesOf(&theAEEventClass, sizeof theAEEventClass));
        putKeyed(*event, event->attributes, keyEventIDAttr, typeType,
                 bytesOf(&theAEEventID, sizeof theAEEventID));
        // Without a target the event has no keyAddressAttr; with one, the address keeps the target
        // descriptor's own type.
        if (target) {
            StoragePtr address;
            OSErr status = storageFromDesc(target, address);
            if (status != noErr)
                return status;
            putKeyed(*event, event->attributes, keyAddressAttr, target->descriptorType, std::move(address));
        }
        // Both IDs are stored as typeSInt32, the type createReplyFor reads them with.
        putKeyed(*event, event->attributes, keyReturnIDAttr, typeSInt32, bytesOf(&returnID, sizeof returnID));
        putKeyed(*event, event->attributes, keyTransactionIDAttr, typeSInt32,
                 bytesOf(&transactionID, sizeof transactionID));
        *result = makeDesc(typeAppleEvent, std::move(event));
        return noErr;
    });
}

OSErr AEPutAttributePtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode,
                        const void* dataPtr, Size dataSize) {
    return guarded([&]() -> OSErr {
        OpaqueAEDataStorageType* s = nullptr;
        // The attribute's data is built only for a valid event, so an error about the event takes
        // precedence over one about the data.
        OSErr status = eventStorage(theAppleEvent, s);
        StoragePtr data;
        if (status == noErr)
            status = storageFromPtr(typeCode, dataPtr, dataSize, data);
        return status != noErr ? status
                               : putKeyed(*s, s->attributes, theAEKeyword, typeCode, std::move(data));
    });
}

OSErr AEPutAttributeDesc(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, const AEDesc* theAEDesc) {
    return guarded([&]() -> OSErr {
        OpaqueAEDataStorageType* s = nullptr;
        OSErr status = eventStorage(theAppleEvent, s);
        StoragePtr data;
        if (status == noErr)
            status = storageFromDesc(theAEDesc, data);
        return status != noErr
                   ? status
                   : putKeyed(*s, s->attributes, theAEKeyword, theAEDesc->descriptorType, std::move(data));
    });
}

OSErr AEGetAttributePtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                        DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
    return guarded([&]() -> OSErr {
        OpaqueAEDataStorageType* s = nullptr;
        OSErr status = eventStorage(theAppleEvent, s);
        // The lookup's result goes to getItemPtr whether or not the key was found; reading and
        // copying the item are left to it.
        return status != noErr ? status
                               : getItemPtr(findKeyed(s->attributes, theAEKeyword), desiredType, typeCode,
                                            dataPtr, maximumSize, actualSize);
    });
}

OSErr AEGetAttributeDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                         AEDesc* result) {
    return guarded([&]() -> OSErr {
        // Cleared before the event is checked, so every failure leaves result null.
        setNull(result);
        OpaqueAEDataStorageType* s = nullptr;
        OSErr status = eventStorage(theAppleEvent, s);
        return status != noErr ? status
                               : getItemDesc(findKeyed(s->attributes, theAEKeyword), desiredType, result);
    });
}

OSErr AESizeOfAttribute(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType* typeCode,
                        Size* dataSize) {
    return guarded([&]() -> OSErr {
        OpaqueAEDataStorageType* s = nullptr;
        OSErr status = eventStorage(theAppleEvent, s);
        return status != noErr ? status
                               : sizeOfItem(findKeyed(s->attributes, theAEKeyword), typeCode, dataSize);
    });
}
