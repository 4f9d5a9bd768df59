// AEItems.cpp - the item operations that lists, records and Apple events share.
#include "appleevents/AEItems.h"

#include <algorithm>

namespace ae {

OSErr checkNesting(const OpaqueAEDataStorageType* child) {
    // A child of height h makes its parent at least h + 1 high, so this fails once that would
    // exceed kMaxNesting.
    return heightOf(child) + 1 > kMaxNesting ? paramErr : noErr;
}

OSErr storageFromPtr(DescType type, const void* dataPtr, Size dataSize, StoragePtr& out) {
    OSErr status = makeStorage(type, dataPtr, dataSize, out);
    // The freshly built storage gets the same nesting check as a copied descriptor.
    if (status == noErr)
        status = checkNesting(out.get());
    return status;
}

OSErr storageFromDesc(const AEDesc* desc, StoragePtr& out) {
    if (!desc)
        return paramErr;
    // Checked before cloning, so a descriptor that nests too deep is never copied.
    OSErr status = checkNesting(desc->dataHandle);
    if (status != noErr)
        return status;
    out = cloneStorage(desc->dataHandle);
    return noErr;
}

OSErr putKeyed(OpaqueAEDataStorageType& parent, std::vector<Item>& items, AEKeyword key, DescType type,
               StoragePtr data) {
    auto found =
        std::find_if(items.begin(), items.end(), [key](const Item& item) { return item.key == key; });
    // An existing key keeps its position. The height is recomputed in full because the replaced
    // child may have been the tallest.
    if (found != items.end()) {
        found->type = type;
        found->data = std::move(data);
        recomputeHeight(parent);
        return noErr;
    }
    // Appending can only raise the height, so taking the maximum is enough.
    parent.height = std::max(parent.height, heightOf(data.get()) + 1);
    items.push_back(Item{key, type, std::move(data)});
    return noErr;
}

const Item* findKeyed(const std::vector<Item>& items, AEKeyword key) {
    auto found =
        std::find_if(items.begin(), items.end(), [key](const Item& item) { return item.key == key; });
    return found == items.end() ? nullptr : &*found;
}

OSErr deleteKeyed(OpaqueAEDataStorageType& parent, std::vector<Item>& items, AEKeyword key) {
    auto found =
        std::find_if(items.begin(), items.end(), [key](const Item& item) { return item.key == key; });
    if (found == items.end())
        return errAEDescNotFound;
    items.erase(found);
    recomputeHeight(parent);
    return noErr;
}

OSErr getItemDesc(const Item* item, DescType desiredType, AEDesc* result) {
    // The result is nulled before any check, so every failure leaves it null.
    setNull(result);
    if (!result)
        return paramErr;
    if (!item)
        return errAEDescNotFound;
    return fetchAs(item->type, item->data.get(), desiredType, result);
}

OSErr getItemPtr(const Item* item, DescType desiredType, DescType* typeCode, void* dataPtr, Size maximumSize,
                 Size* actualSize) {
    // A negative size fails, and so does a positive size with no buffer. A zero size with a null
    // buffer passes.
    if (maximumSize < 0 || (!dataPtr && maximumSize > 0))
        return paramErr;
    if (!item)
        return errAEDescNotFound;
    AEDesc stored{item->type, item->data.get()};
    // Asking for the wildcard or the stored type copies the stored bytes without coercion.
    if (desiredType == typeWildCard || desiredType == item->type) {
        copyOut(stored, typeCode, dataPtr, maximumSize, actualSize);
        return noErr;
    }
    AEDesc coerced = nullDesc();
    OSErr status = AECoerceDesc(&stored, desiredType, &coerced);
    if (status != noErr)
        return status;
    copyOut(coerced, typeCode, dataPtr, maximumSize, actualSize);
    // The coerced temporary is disposed after copying. If coercion fails, nothing is copied out.
    AEDisposeDesc(&coerced);
    return noErr;
}

OSErr sizeOfItem(const Item* item, DescType* typeCode, Size* dataSize) {
    if (!item)
        return errAEDescNotFound;
    if (typeCode)
        *typeCode = item->type;
    // The size reported is the flattened size of the item's data.
    if (dataSize)
        *dataSize = flatSizeOf(item->data.get());
    return noErr;
}

} // namespace ae
