// AEStorage.cpp - copying and measuring the descriptor storage tree, and the helpers every call shares.
#include "appleevents/AEStorage.h"

#include "appleevents/AEFlatten.h"

#include <algorithm>
#include <cstring>

namespace ae {

// Makes a deep copy: each item's data goes through cloneStorage, which recurses back here for
// structured children, so the stack depth follows the tree's height.
static std::vector<Item> cloneItems(const std::vector<Item>& items) {
    std::vector<Item> copies;
    copies.reserve(items.size());
    for (const Item& item : items)
        copies.push_back(Item{item.key, item.type, cloneStorage(item.data.get())});
    return copies;
}

StoragePtr cloneStorage(const OpaqueAEDataStorageType* source) {
    if (!source)
        return nullptr;
    auto copy = std::make_unique<OpaqueAEDataStorageType>(source->shape);
    copy->bytes = source->bytes;
    copy->items = cloneItems(source->items);
    copy->attributes = cloneItems(source->attributes);
    // The height is copied rather than recomputed, since the copy has the same children.
    copy->height = source->height;
    return copy;
}

// Looks only one level down, so the children's heights must already be current. Example: a record
// holding a flat list (height 1) and a text item (height 0) gets height 2.
void recomputeHeight(OpaqueAEDataStorageType& node) {
    if (!node.isStructured()) {
        node.height = 0;
        return;
    }
    unsigned below = 0;
    for (const Item& item : node.items)
        below = std::max(below, heightOf(item.data.get()));
    for (const Item& item : node.attributes)
        below = std::max(below, heightOf(item.data.get()));
    node.height = below + 1;
}

OSErr makeStorage(DescType type, const void* data, Size size, StoragePtr& out) {
    // Reset first, so every error return leaves out empty.
    out.reset();
    if (size < 0 || (size > 0 && !data))
        return paramErr;
    // typeNull has no storage, whatever data was passed.
    if (type == typeNull)
        return noErr;
    ByteView bytes(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size));
    if (type == typeAEList || type == typeAERecord || type == typeAppleEvent) {
        StoragePtr decoded;
        OSErr status = decodeStructuredBody(bytes, decoded);
        if (status != noErr)
            return status;
        // The decoded shape must match the claimed type: a record body passed as typeAEList is
        // errAECorruptData.
        bool shapeFits = (type == typeAEList && decoded->shape == Shape::List) ||
                         (type == typeAERecord && decoded->shape == Shape::Record) ||
                         (type == typeAppleEvent && decoded->shape == Shape::Event);
        if (!shapeFits)
            return errAECorruptData;
        out = std::move(decoded);
        return noErr;
    }
    // Every other type is kept as plain bytes.
    out = std::make_unique<OpaqueAEDataStorageType>(Shape::Bytes);
    out->bytes.assign(bytes.begin(), bytes.end());
    return noErr;
}

Bytes flatDataOf(const OpaqueAEDataStorageType* s) {
    if (!s)
        return {};
    if (!s->isStructured())
        return s->bytes;
    return encodeStructuredBody(*s);
}

Size flatSizeOf(const OpaqueAEDataStorageType* s) {
    if (!s)
        return 0;
    if (!s->isStructured())
        return static_cast<Size>(s->bytes.size());
    return static_cast<Size>(encodedStructuredBodySize(*s));
}

OSErr fetchAs(DescType storedType, const OpaqueAEDataStorageType* stored, DescType desiredType,
              AEDesc* result) {
    // source only borrows stored for the coercion call and is never disposed here, so the caller
    // keeps ownership.
    AEDesc source{storedType, const_cast<OpaqueAEDataStorageType*>(stored)};
    // A wildcard or a matching type needs no coercion, only a deep copy.
    if (desiredType == typeWildCard || desiredType == storedType) {
        *result = makeDesc(storedType, cloneStorage(stored));
        return noErr;
    }
    return AECoerceDesc(&source, desiredType, result);
}

void copyOut(const AEDesc& desc, DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
    if (typeCode)
        *typeCode = desc.descriptorType;
    const OpaqueAEDataStorageType* s = desc.dataHandle;
    if (s && !s->isStructured()) {
        // The common case needs no temporary copy.
        if (dataPtr && maximumSize > 0)
            std::memcpy(dataPtr, s->bytes.data(), std::min<std::size_t>(s->bytes.size(), maximumSize));
        // actualSize is the full length even when the copy was cut to maximumSize, so a caller can
        // detect truncation by comparing the two.
        if (actualSize)
            *actualSize = static_cast<Size>(s->bytes.size());
        return;
    }
    // Structured and null storage go through an encoded temporary; null gives zero bytes and
    // copies nothing.
    Bytes flat = flatDataOf(s);
    if (dataPtr && maximumSize > 0 && !flat.empty())
        std::memcpy(dataPtr, flat.data(), std::min<std::size_t>(flat.size(), maximumSize));
    if (actualSize)
        *actualSize = static_cast<Size>(flat.size());
}

} // namespace ae
