// AELists.cpp - lists and records: items by index and by keyword.
#include "appleevents/AEItems.h"

#include <algorithm>

using namespace ae;

namespace {

// The storage of a list, record or event, or the status that says why `desc` is none of these.
OSErr structuredStorage(const AEDesc* desc, OpaqueAEDataStorageType*& out) {
    // Cleared first so that callers never hold a stale pointer on an error.
    out = nullptr;
    if (!desc)
        return paramErr;
    // A descriptor with no data handle counts as not structured.
    if (!desc->dataHandle || !desc->dataHandle->isStructured())
        return errAEWrongDataType;
    out = desc->dataHandle;
    return noErr;
}

OSErr keyedStorage(const AEDesc* desc, OpaqueAEDataStorageType*& out) {
    OSErr status = structuredStorage(desc, out);
    // Only keyed nodes pass. A plain list is structured but fails here with errAEWrongDataType.
    if (status == noErr && !out->isKeyed())
        status = errAEWrongDataType;
    return status;
}

// The item at a 1-based index, or null with errAEIllegalIndex.
OSErr nthItem(const AEDesc* desc, long index, const Item*& item) {
    item = nullptr;
    OpaqueAEDataStorageType* s = nullptr;
    OSErr status = structuredStorage(desc, s);
    if (status != noErr)
        return status;
    // Indexes are 1-based, and the cast is reached only once index is at least 1. With 3 items,
    // index 3 gives items[2], while 0 or 4 give errAEIllegalIndex.
    if (index < 1 || static_cast<unsigned long>(index) > s->items.size())
        return errAEIllegalIndex;
    item = &s->items[static_cast<std::size_t>(index - 1)];
    return noErr;
}

OSErr putNth(AEDescList* list, long index, DescType type, StoragePtr data) {
    OpaqueAEDataStorageType* s = nullptr;
    OSErr status = structuredStorage(list, s);
    if (status != noErr)
        return status;
    long count = static_cast<long>(s->items.size());
    // Index 0 or count + 1 appends, and 1 to count replaces. With 3 items: 0 or 4 append, 2
    // replaces items[1], 5 fails.
    if (index < 0 || index > count + 1)
        return errAEIllegalIndex;
    if (index == 0 || index == count + 1) {
        // An appended item would carry no keyword, so appending to a record or event is refused.
        // Replacing by index is allowed there and keeps the item's key.
        if (s->isKeyed())
            return errAEWrongDataType;
        s->height = std::max(s->height, heightOf(data.get()) + 1);
        // List items carry typeWildCard as their keyword.
        s->items.push_back(Item{typeWildCard, type, std::move(data)});
        return noErr;
    }
    Item& item = s->items[static_cast<std::size_t>(index - 1)];
    item.type = type;
    item.data = std::move(data);
    // Recomputed in full, since the replaced child may have been the tallest.
    recomputeHeight(*s);
    return noErr;
}

} // namespace

// The data pointer and size are ignored. An empty node has height 1, and each child later raises
// it to at least child height + 1.
OSErr AECreateList(const void*, Size, Boolean isRecord, AEDescList* resultList) {
    return guarded([&]() -> OSErr {
        setNull(resultList);
        if (!resultList)
            return paramErr;
        auto s = std::make_unique<OpaqueAEDataStorageType>(isRecord ? Shape::Record : Shape::List);
        s->height = 1;
        *resultList = makeDesc(isRecord ? typeAERecord : typeAEList, std::move(s));
        return noErr;
    });
}

OSErr AECountItems(const AEDescList* theAEDescList, long* theCount) {
    // The count is zeroed first. The descriptor is checked before theCount, so a non-structured
    // descriptor reports errAEWrongDataType even when theCount is null.
    if (theCount)
        *theCount = 0;
    OpaqueAEDataStorageType* s = nullptr;
    OSErr status = structuredStorage(theAEDescList, s);
    if (status != noErr)
        return status;
    if (!theCount)
        return paramErr;
    *theCount = static_cast<long>(s->items.size());
    return noErr;
}

OSErr AEPutPtr(AEDescList* theAEDescList, long index, DescType typeCode, const void* dataPtr, Size dataSize) {
    return guarded([&]() -> OSErr {
        StoragePtr data;
        OSErr status = storageFromPtr(typeCode, dataPtr, dataSize, data);
        // The storage is built and nesting-checked before putNth validates the index. On a bad
        // index it is simply discarded.
        return status != noErr ? status : putNth(theAEDescList, index, typeCode, std::move(data));
    });
}

OSErr AEPutDesc(AEDescList* theAEDescList, long index, const AEDesc* theAEDesc) {
    return guarded([&]() -> OSErr {
        StoragePtr data;
        OSErr status = storageFromDesc(theAEDesc, data);
        // theAEDesc is dereferenced only after storageFromDesc has rejected a null one.
        return status != noErr ? status
                               : putNth(theAEDescList, index, theAEDesc->descriptorType, std::move(data));
    });
}

OSErr AEGetNthPtr(const AEDescList* theAEDescList, long index, DescType desiredType, AEKeyword* theAEKeyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
    return guarded([&]() -> OSErr {
        const Item* item = nullptr;
        OSErr status = nthItem(theAEDescList, index, item);
        if (status != noErr)
            return status;
        status = getItemPtr(item, desiredType, typeCode, dataPtr, maximumSize, actualSize);
        // The keyword is written only on success. For list items it is typeWildCard.
        if (status == noErr && theAEKeyword)
            *theAEKeyword = item->key;
        return status;
    });
}

OSErr AEGetNthDesc(const AEDescList* theAEDescList, long index, DescType desiredType, AEKeyword* theAEKeyword,
                   AEDesc* result) {
    return guarded([&]() -> OSErr {
        setNull(result);
        const Item* item = nullptr;
        OSErr status = nthItem(theAEDescList, index, item);
        if (status != noErr)
            return status;
        status = getItemDesc(item, desiredType, result);
        if (status == noErr && theAEKeyword)
            *theAEKeyword = item->key;
        return status;
    });
}

OSErr AESizeOfNthItem(const AEDescList* theAEDescList, long index, DescType* typeCode, Size* dataSize) {
    return guarded([&]() -> OSErr {
        const Item* item = nullptr;
        OSErr status = nthItem(theAEDescList, index, item);
        return status != noErr ? status : sizeOfItem(item, typeCode, dataSize);
    });
}

OSErr AEDeleteItem(AEDescList* theAEDescList, long index) {
    return guarded([&]() -> OSErr {
        const Item* item = nullptr;
        OSErr status = nthItem(theAEDescList, index, item);
        if (status != noErr)
            return status;
        OpaqueAEDataStorageType& s = *theAEDescList->dataHandle;
        // nthItem has already range-checked index, so index - 1 is a valid position. The height is
        // recomputed because the removed item may have been the tallest.
        s.items.erase(s.items.begin() + (index - 1));
        recomputeHeight(s);
        return noErr;
    });
}

OSErr AEPutKeyPtr(AERecord* theAERecord, AEKeyword theAEKeyword, DescType typeCode, const void* dataPtr,
                  Size dataSize) {
    return guarded([&]() -> OSErr {
        OpaqueAEDataStorageType* s = nullptr;
        // The keyed-node check comes before building the data. s is dereferenced only when both
        // steps succeeded.
        OSErr status = keyedStorage(theAERecord, s);
        StoragePtr data;
        if (status == noErr)
            status = storageFromPtr(typeCode, dataPtr, dataSize, data);
        return status != noErr ? status : putKeyed(*s, s->items, theAEKeyword, typeCode, std::move(data));
    });
}

OSErr AEPutKeyDesc(AERecord* theAERecord, AEKeyword theAEKeyword, const AEDesc* theAEDesc) {
    return guarded([&]() -> OSErr {
        OpaqueAEDataStorageType* s = nullptr;
        OSErr status = keyedStorage(theAERecord, s);
        StoragePtr data;
        if (status == noErr)
            status = storageFromDesc(theAEDesc, data);
        return status != noErr
                   ? status
                   : putKeyed(*s, s->items, theAEKeyword, theAEDesc->descriptorType, std::move(data));
    });
}

OSErr AEGetKeyPtr(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType desiredType,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
    return guarded([&]() -> OSErr {
        OpaqueAEDataStorageType* s = nullptr;
        OSErr status = keyedStorage(theAERecord, s);
        // A missing keyword gives a null item, which getItemPtr turns into errAEDescNotFound.
        return status != noErr ? status
                               : getItemPtr(findKeyed(s->items, theAEKeyword), desiredType, typeCode, dataPtr,
                                            maximumSize, actualSize);
    });
}

OSErr AEGetKeyDesc(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType desiredType,
                   AEDesc* result) {
    return guarded([&]() -> OSErr {
        // Nulled before the keyed check, so result is also null when the descriptor has the wrong
        // type.
        setNull(result);
        OpaqueAEDataStorageType* s = nullptr;
        OSErr status = keyedStorage(theAERecord, s);
        return status != noErr ? status : getItemDesc(findKeyed(s->items, theAEKeyword), desiredType, result);
    });
}

OSErr AESizeOfKeyDesc(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType* typeCode,
                      Size* dataSize) {
    return guarded([&]() -> OSErr {
        OpaqueAEDataStorageType* s = nullptr;
        OSErr status = keyedStorage(theAERecord, s);
        // A missing keyword yields errAEDescNotFound from sizeOfItem.
        return status != noErr ? status : sizeOfItem(findKeyed(s->items, theAEKeyword), typeCode, dataSize);
    });
}

OSErr AEDeleteKeyDesc(AERecord* theAERecord, AEKeyword theAEKeyword) {
    return guarded([&]() -> OSErr {
        OpaqueAEDataStorageType* s = nullptr;
        OSErr status = keyedStorage(theAERecord, s);
        return status != noErr ? status : deleteKeyed(*s, s->items, theAEKeyword);
    });
}

Boolean AECheckIsRecord(const AEDesc* theDesc) {
    const OpaqueAEDataStorageType* s = storageOf(theDesc);
    // False for lists, plain data and anything storageOf gives no storage for.
    return s && s->isKeyed();
}

// Parameters are the keyed items of an event (or of a record, as elsewhere).
OSErr AEPutParamPtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode, const void* dataPtr,
                    Size dataSize) {
    // Parameters go through the keyed-item calls, so an event needs keyed storage and gets the
    // same replace-or-append behavior.
    return AEPutKeyPtr(theAppleEvent, theAEKeyword, typeCode, dataPtr, dataSize);
}

OSErr AEPutParamDesc(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, const AEDesc* theAEDesc) {
    return AEPutKeyDesc(theAppleEvent, theAEKeyword, theAEDesc);
}

OSErr AEGetParamPtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                    DescType* actualType, void* dataPtr, Size maximumSize, Size* actualSize) {
    return AEGetKeyPtr(theAppleEvent, theAEKeyword, desiredType, actualType, dataPtr, maximumSize,
                       actualSize);
}

OSErr AEGetParamDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                     AEDesc* result) {
    return AEGetKeyDesc(theAppleEvent, theAEKeyword, desiredType, result);
}

OSErr AESizeOfParam(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType* typeCode,
                    Size* dataSize) {
    return AESizeOfKeyDesc(theAppleEvent, theAEKeyword, typeCode, dataSize);
}

OSErr AEDeleteParam(AppleEvent* theAppleEvent, AEKeyword theAEKeyword) {
    return AEDeleteKeyDesc(theAppleEvent, theAEKeyword);
}
