// AECoercion.h - the converters behind the coercion table, one group per source file.
#pragma once

#include "appleevents/AEStorage.h"

#include <string>

namespace ae {

// Converts the flat data of a `from` descriptor into the data of a `to` descriptor.
using Coercer = OSErr (*)(DescType from, ByteView data, DescType to, Bytes& out);

// Text (AETextCoercion.cpp). The text types decode to Unicode scalar values and encode from them.
bool decodeText(DescType type, ByteView data, std::u32string& text);
Bytes encodeText(DescType type, const std::u32string& text);
std::string utf8FromText(const std::u32string& text);
std::u32string textFromUtf8(const std::string& utf8); // empty for malformed UTF-8

OSErr coerceTextToText(DescType from, ByteView data, DescType to, Bytes& out);
OSErr coerceBooleanToBoolean(DescType from, ByteView data, DescType to, Bytes& out);
OSErr coerceBooleanToText(DescType from, ByteView data, DescType to, Bytes& out);
OSErr coerceTextToBoolean(DescType from, ByteView data, DescType to, Bytes& out);
OSErr coerceFourCharCodeToText(DescType from, ByteView data, DescType to, Bytes& out);

// Numbers (AENumberCoercion.cpp).
OSErr coerceNumberToNumber(DescType from, ByteView data, DescType to, Bytes& out);
OSErr coerceNumberToText(DescType from, ByteView data, DescType to, Bytes& out);
OSErr coerceTextToNumber(DescType from, ByteView data, DescType to, Bytes& out);

// Core Foundation strings (AECFStringCoercion.cpp).
OSErr coerceCFStringToText(DescType from, ByteView data, DescType to, Bytes& out);

// Files (AEFileCoercion.cpp).
OSErr coerceAliasToFileURL(DescType from, ByteView data, DescType to, Bytes& out);
OSErr coerceAliasToPath(DescType from, ByteView data, DescType to, Bytes& out);
OSErr coerceFileToAlias(DescType from, ByteView data, DescType to, Bytes& out);

} // namespace ae
