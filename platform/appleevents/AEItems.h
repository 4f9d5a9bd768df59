// AEItems.h - the item operations that lists, records and Apple events share.
#pragma once

#include "appleevents/AEStorage.h"

namespace ae {

// paramErr when putting `child` under a parent would nest deeper than kMaxNesting.
OSErr checkNesting(const OpaqueAEDataStorageType* child);

// Storage for the data a Put...Ptr call names, or for a copy of a Put...Desc call's descriptor.
OSErr storageFromPtr(DescType type, const void* dataPtr, Size dataSize, StoragePtr& out);
OSErr storageFromDesc(const AEDesc* desc, StoragePtr& out);

// Replaces the item with `key`, or appends one. `items` belongs to `parent`.
OSErr putKeyed(OpaqueAEDataStorageType& parent, std::vector<Item>& items, AEKeyword key, DescType type,
               StoragePtr data);
const Item* findKeyed(const std::vector<Item>& items, AEKeyword key);
OSErr deleteKeyed(OpaqueAEDataStorageType& parent, std::vector<Item>& items, AEKeyword key);

// The Get...Desc, Get...Ptr and SizeOf... calls on one item (null: errAEDescNotFound).
OSErr getItemDesc(const Item* item, DescType desiredType, AEDesc* result);
OSErr getItemPtr(const Item* item, DescType desiredType, DescType* typeCode, void* dataPtr, Size maximumSize,
                 Size* actualSize);
OSErr sizeOfItem(const Item* item, DescType* typeCode, Size* dataSize);

} // namespace ae
