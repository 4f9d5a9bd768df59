// AEFlatten.cpp - descriptors as self-contained bytes and back; the decoder trusts nothing it reads.
//
// Block  := "AED1" bodyLength:u32 Node                   (bodyLength = size of Node)
// Node   := type:u32 Body
// Body   := 0                                            no data
//         | 1 size:u32 byte[size]                        plain data
//         | 2 count:u32 Node[count]                      list
//         | 3 count:u32 (key:u32 Node)[count]            record
//         | 4 count:u32 (key:u32 Node)[count]            event attributes,
//             count:u32 (key:u32 Node)[count]            then event parameters
// Integers are big-endian; data bytes are copied as they are.
#include "appleevents/AEFlatten.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ae {
namespace {

// The tag byte after each node's type. The values are those of the format above and must not
// change, or stored bytes would no longer decode.
enum Tag : std::uint8_t { kNoData = 0, kData = 1, kList = 2, kRecord = 3, kEvent = 4 };

constexpr std::uint8_t kMagic[4] = {'A', 'E', 'D', '1'};
constexpr std::size_t kHeaderSize = 8;
// The smallest node, one with no data, takes 5 bytes, and a keyed one takes 9; readItems uses
// these sizes to bound a count.
constexpr std::size_t kSmallestNode = 5;  // type + tag
constexpr std::size_t kSmallestKeyed = 9; // key + type + tag

std::uint64_t bodySize(const OpaqueAEDataStorageType* s);

std::uint64_t nodeSize(const OpaqueAEDataStorageType* s) {
    return 4 + bodySize(s);
}

// 4 bytes for the count, plus each item's key when keyed and its node; the result must match
// writeItems byte for byte.
std::uint64_t itemsSize(const std::vector<Item>& items, bool keyed) {
    std::uint64_t total = 4;
    for (const Item& item : items)
        total += (keyed ? 4 : 0) + nodeSize(item.data.get());
    return total;
}

// Predicts exactly what writeBody emits, and AEFlattenDesc checks the caller's buffer against it.
// For a record with one 3-byte item: node 4 + 1 + 4 + 3 = 12, items 4 + 4 + 12 = 20, body 1 + 20 =
// 21.
std::uint64_t bodySize(const OpaqueAEDataStorageType* s) {
    if (!s)
        return 1;
    switch (s->shape) {
    case Shape::Bytes:
        return 1 + 4 + s->bytes.size();
    case Shape::List:
        return 1 + itemsSize(s->items, false);
    case Shape::Record:
        return 1 + itemsSize(s->items, true);
    case Shape::Event:
        return 1 + itemsSize(s->attributes, true) + itemsSize(s->items, true);
    }
    // Reached only for a shape the switch does not name; it counts as a bare tag.
    return 1;
}

// Big-endian, matching Reader::readU32.
void putU32(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void writeBody(const OpaqueAEDataStorageType* s, Bytes& out);

void writeNode(DescType type, const OpaqueAEDataStorageType* s, Bytes& out) {
    putU32(out, type);
    writeBody(s, out);
}

void writeItems(const std::vector<Item>& items, bool keyed, Bytes& out) {
    putU32(out, static_cast<std::uint32_t>(items.size()));
    for (const Item& item : items) {
        if (keyed)
            putU32(out, item.key);
        writeNode(item.type, item.data.get(), out);
    }
}

void writeBody(const OpaqueAEDataStorageType* s, Bytes& out) {
    if (!s) {
        out.push_back(kNoData);
        return;
    }
    switch (s->shape) {
    case Shape::Bytes:
        out.push_back(kData);
        putU32(out, static_cast<std::uint32_t>(s->bytes.size()));
        out.insert(out.end(), s->bytes.begin(), s->bytes.end());
        return;
    case Shape::List:
        out.push_back(kList);
        writeItems(s->items, false, out);
        return;
    case Shape::Record:
        out.push_back(kRecord);
        writeItems(s->items, true, out);
        return;
    case Shape::Event:
        out.push_back(kEvent);
        // Attributes first, then parameters; readBody reads them in this order.
        writeItems(s->attributes, true, out);
        writeItems(s->items, true, out);
        return;
    }
}

// Reads within a fixed span; every read checks the bytes are there first.
class Reader {
  public:
    explicit Reader(ByteView bytes) : m_bytes(bytes) {}

    // Never underflows, because the position only moves after a check that the bytes are there.
    std::size_t remaining() const { return m_bytes.size() - m_pos; }
    bool atEnd() const { return m_pos == m_bytes.size(); }

    bool readU8(std::uint8_t& value) {
        if (remaining() < 1)
            return false;
        value = m_bytes[m_pos++];
        return true;
    }
    bool readU32(std::uint32_t& value) {
        if (remaining() < 4)
            return false;
        const std::uint8_t* p = m_bytes.data() + m_pos;
        value = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
        m_pos += 4;
        return true;
    }
    bool readBytes(std::size_t count, Bytes& out) {
        if (remaining() < count)
            return false;
        // Copies the bytes, so the result does not depend on the caller's buffer afterwards.
        out.assign(m_bytes.begin() + m_pos, m_bytes.begin() + m_pos + count);
        m_pos += count;
        return true;
    }

  private:
    ByteView m_bytes;
    std::size_t m_pos = 0;
};

OSErr readBody(Reader& in, unsigned level, StoragePtr& out);

OSErr readNode(Reader& in, unsigned level, DescType& type, StoragePtr& out) {
    std::uint32_t rawType = 0;
    if (!in.readU32(rawType))
        return errAECorruptData;
    type = rawType;
    return readBody(in, level, out);
}

OSErr readItems(Reader& in, unsigned level, bool keyed, OpaqueAEDataStorageType& parent,
                std::vector<Item>& items) {
    std::uint32_t count = 0;
    if (!in.readU32(count))
        return errAECorruptData;
    // A count the remaining bytes cannot hold is rejected before anything is reserved for it.
    if (count > in.remaining() / (keyed ? kSmallestKeyed : kSmallestNode))
        return errAECorruptData;
    // The reservation is bounded by the check above. With 45 bytes left, a list count above 45 / 5
    // = 9, or a keyed count above 45 / 9 = 5, was already refused.
    items.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // List items have no key in the bytes and get typeWildCard, the key wrapInList gives its
        // single item.
        std::uint32_t key = typeWildCard;
        if (keyed && !in.readU32(key))
            return errAECorruptData;
        Item item{key, typeNull, nullptr};
        OSErr status = readNode(in, level, item.type, item.data);
        if (status != noErr)
            return status;
        // The parent's height is kept one above that of its tallest child.
        parent.height = std::max(parent.height, heightOf(item.data.get()) + 1);
        items.push_back(std::move(item));
    }
    return noErr;
}

OSErr readBody(Reader& in, unsigned level, StoragePtr& out) {
    std::uint8_t tag = 0;
    if (!in.readU8(tag))
        return errAECorruptData;
    // No data decodes to a null storage pointer, which is not the same as data of size zero.
    if (tag == kNoData) {
        out.reset();
        return noErr;
    }
    if (tag == kData) {
        std::uint32_t size = 0;
        if (!in.readU32(size))
            return errAECorruptData;
        auto node = std::make_unique<OpaqueAEDataStorageType>(Shape::Bytes);
        // The size is checked against the bytes left before anything is allocated, so a huge size
        // in bad input fails instead of allocating.
        if (!in.readBytes(size, node->bytes))
            return errAECorruptData;
        out = std::move(node);
        return noErr;
    }
    if (tag != kList && tag != kRecord && tag != kEvent)
        return errAECorruptData;
    // level counts the structured nodes above this one, so recursion on crafted input stops at
    // kMaxNesting, the same limit wrapInList keeps when building.
    if (level + 1 > kMaxNesting)
        return errAECorruptData;
    Shape shape = tag == kList ? Shape::List : tag == kRecord ? Shape::Record : Shape::Event;
    auto node = std::make_unique<OpaqueAEDataStorageType>(shape);
    node->height = 1;
    OSErr status = noErr;
    if (shape == Shape::Event)
        status = readItems(in, level + 1, true, *node, node->attributes);
    if (status == noErr)
        status = readItems(in, level + 1, shape != Shape::List, *node, node->items);
    if (status != noErr)
        return status;
    out = std::move(node);
    return noErr;
}

// A 'cfst' descriptor holds a CFStringRef of the process that made it; in bytes that come from
// elsewhere it is a stray pointer that a coercion would follow, so such bytes are refused.
bool holdsStringReference(DescType type, const OpaqueAEDataStorageType* s) {
    // Walks the whole decoded tree, parameters and attributes alike, so a nested 'cfst' is found
    // too.
    if (type == typeCFStringRef)
        return true;
    if (!s)
        return false;
    for (const auto* items : {&s->items, &s->attributes})
        for (const Item& item : *items)
            if (holdsStringReference(item.type, item.data.get()))
                return true;
    return false;
}

OSErr unflatten(const std::uint8_t* buffer, std::size_t bufferSize, AEDesc* result) {
    // Both the magic and the 8-byte header must be there before the length is read.
    if (bufferSize < kHeaderSize || std::memcmp(buffer, kMagic, sizeof kMagic) != 0)
        return errAECorruptData;
    Reader header(ByteView(buffer + 4, 4));
    std::uint32_t bodyLength = 0;
    header.readU32(bodyLength);
    // The body must fill the rest of the buffer exactly, so a 20-byte buffer needs a bodyLength of
    // 12.
    if (bodyLength != bufferSize - kHeaderSize)
        return errAECorruptData;
    Reader in(ByteView(buffer + kHeaderSize, bodyLength));
    DescType type = typeNull;
    StoragePtr data;
    OSErr status = readNode(in, 0, type, data);
    if (status != noErr)
        return status;
    // Bytes left over inside the body make the block invalid, and so does any 'cfst' descriptor.
    if (!in.atEnd() || holdsStringReference(type, data.get()))
        return errAECorruptData;
    *result = makeDesc(type, std::move(data));
    return noErr;
}

} // namespace

// Only a body, tag first, with neither the header nor a type.
Bytes encodeStructuredBody(const OpaqueAEDataStorageType& node) {
    Bytes out;
    out.reserve(bodySize(&node));
    writeBody(&node, out);
    return out;
}

std::uint64_t encodedStructuredBodySize(const OpaqueAEDataStorageType& node) {
    return bodySize(&node);
}

OSErr decodeStructuredBody(ByteView bytes, StoragePtr& out) {
    Reader in(bytes);
    StoragePtr node;
    OSErr status = readBody(in, 0, node);
    if (status != noErr)
        return status;
    // Only a structured node is accepted here, and only when it uses every byte.
    if (!in.atEnd() || !node || !node->isStructured())
        return errAECorruptData;
    out = std::move(node);
    return noErr;
}

} // namespace ae

using namespace ae;

Size AESizeOfFlattenedDesc(const AEDesc* theAEDesc) {
    if (!theAEDesc)
        return 0;
    // The same size AEFlattenDesc needs: the 8-byte header plus the node. A null pointer gives 0.
    return static_cast<Size>(kHeaderSize + nodeSize(theAEDesc->dataHandle));
}

OSStatus AEFlattenDesc(const AEDesc* theAEDesc, Ptr buffer, Size bufferSize, Size* actualSize) {
    return guarded([&]() -> OSErr {
        if (actualSize)
            *actualSize = 0;
        if (!theAEDesc || (!buffer && bufferSize > 0) || bufferSize < 0)
            return paramErr;
        std::uint64_t body = nodeSize(theAEDesc->dataHandle);
        // bodyLength is written as 32 bits, so a larger tree cannot be flattened.
        if (body > std::numeric_limits<std::uint32_t>::max())
            return paramErr;
        std::uint64_t needed = kHeaderSize + body;
        if (static_cast<std::uint64_t>(bufferSize) < needed) {
            // Reports the needed size, so the caller can retry with a buffer big enough.
            if (actualSize)
                *actualSize = static_cast<Size>(needed);
            return errAEBufferTooSmall;
        }
        // Encoded into a vector and copied only when complete, so the caller's buffer is written
        // in one step.
        Bytes out;
        out.reserve(needed);
        out.insert(out.end(), std::begin(kMagic), std::end(kMagic));
        putU32(out, static_cast<std::uint32_t>(body));
        writeNode(theAEDesc->descriptorType, theAEDesc->dataHandle, out);
        std::memcpy(buffer, out.data(), out.size());
        if (actualSize)
            *actualSize = static_cast<Size>(out.size());
        return noErr;
    });
}

// The length comes from the block's own header, so the caller must supply at least 8 readable
// bytes plus the bodyLength they state.
OSStatus AEUnflattenDesc(const void* buffer, AEDesc* result) {
    return guarded([&]() -> OSErr {
        setNull(result);
        if (!buffer || !result)
            return paramErr;
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0)
            return errAECorruptData;
        Reader header(ByteView(bytes + 4, 4));
        std::uint32_t bodyLength = 0;
        header.readU32(bodyLength);
        // unflatten checks the magic and the length again with this size, and the length check
        // then always passes.
        return unflatten(bytes, kHeaderSize + bodyLength, result);
    });
}

OSStatus AEUnflattenDescWithLength(const void* buffer, Size bufferSize, AEDesc* result) {
    return guarded([&]() -> OSErr {
        setNull(result);
        if (!buffer || !result || bufferSize < 0)
            return paramErr;
        // Here the caller's length is checked against the header, so a block cut short or followed
        // by extra bytes is refused.
        return unflatten(static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(bufferSize),
                         result);
    });
}
