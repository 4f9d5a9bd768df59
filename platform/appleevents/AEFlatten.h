// AEFlatten.h - the byte encoding of descriptors, shared by AEFlattenDesc and by AEGetDescData of lists.
#pragma once

#include "appleevents/AEStorage.h"

namespace ae {

// The encoded items of a structured node, without its descriptor type (what AEGetDescData gives).
Bytes encodeStructuredBody(const OpaqueAEDataStorageType& node);
std::uint64_t encodedStructuredBodySize(const OpaqueAEDataStorageType& node);
// Decodes exactly `bytes` as a structured body; errAECorruptData for anything else.
OSErr decodeStructuredBody(ByteView bytes, StoragePtr& out);

} // namespace ae
