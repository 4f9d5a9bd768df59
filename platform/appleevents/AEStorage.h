// AEStorage.h - the private tree behind AEDesc::dataHandle: plain bytes, or items of a list, record or event.
#pragma once

#include <AE/AEDataModel.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ae {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// What a descriptor's data is. Records keep their shape whatever their descriptor type
// (an object specifier is a record of type 'obj '), so the shape is stored, not derived from the type.
enum class Shape : std::uint8_t { Bytes = 1, List = 2, Record = 3, Event = 4 };

// Lists, records and events may nest at most this many levels, so that copying, freeing and decoding
// them recurse a bounded number of frames.
constexpr unsigned kMaxNesting = 100;

struct Item;
using StoragePtr = std::unique_ptr<OpaqueAEDataStorageType>;

} // namespace ae

struct OpaqueAEDataStorageType {
    explicit OpaqueAEDataStorageType(ae::Shape s); // defined below, once ae::Item is complete

    ae::Shape shape;
    ae::Bytes bytes;                  // Shape::Bytes only
    std::vector<ae::Item> items;      // list or record items; the parameters of an event
    std::vector<ae::Item> attributes; // Shape::Event only
    unsigned height = 0;              // structured levels from here down: 0 for bytes, 1 for a flat list

    bool isStructured() const { return shape != ae::Shape::Bytes; }
    bool isKeyed() const { return shape == ae::Shape::Record || shape == ae::Shape::Event; }
};

namespace ae {

struct Item {
    AEKeyword key; // typeWildCard for list items
    DescType type;
    StoragePtr data; // null for a descriptor without data
};

} // namespace ae

inline OpaqueAEDataStorageType::OpaqueAEDataStorageType(ae::Shape s) : shape(s) {}

namespace ae {

inline unsigned heightOf(const OpaqueAEDataStorageType* s) {
    return s ? s->height : 0;
}

StoragePtr cloneStorage(const OpaqueAEDataStorageType* source);
// Recomputes a node's height from its children (after a replacement or deletion).
void recomputeHeight(OpaqueAEDataStorageType& node);

inline OpaqueAEDataStorageType* storageOf(const AEDesc* desc) {
    return desc ? desc->dataHandle : nullptr;
}
inline AEDesc nullDesc() {
    return AEDesc{typeNull, nullptr};
}
inline AEDesc makeDesc(DescType type, StoragePtr data) {
    return AEDesc{type, data.release()};
}
inline void setNull(AEDesc* desc) {
    if (desc)
        *desc = nullDesc();
}

// Storage for `size` bytes given as a descriptor's data: none for typeNull, the decoded items for the
// structured types, plain bytes otherwise.
OSErr makeStorage(DescType type, const void* data, Size size, StoragePtr& out);
// The bytes AEGetDescData hands out: the data, or the encoded items of a structured descriptor.
Bytes flatDataOf(const OpaqueAEDataStorageType* s);
Size flatSizeOf(const OpaqueAEDataStorageType* s);

// A copy of `stored` as `desiredType` (typeWildCard: as stored) into *result.
OSErr fetchAs(DescType storedType, const OpaqueAEDataStorageType* stored, DescType desiredType,
              AEDesc* result);
// Copies at most maximumSize bytes of the descriptor's flat data; every output may be null.
void copyOut(const AEDesc& desc, DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);

// Runs a C API body, turning an escaping allocation failure into memFullErr.
template <typename Body> OSErr guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return memFullErr;
    }
}

} // namespace ae
