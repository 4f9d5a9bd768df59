// AECoercion.cpp - AECoerceDesc and AECoercePtr: structural rules, then one table of data converters.
#include "appleevents/AECoercion.h"

#include <algorithm>
#include <span>

namespace ae {
namespace {

using TypeSet = std::span<const DescType>;

constexpr DescType kNumberTypes[] = {typeSInt16, typeSInt32, typeSInt64,         typeUInt16,
                                     typeUInt32, typeUInt64, typeIEEE32BitFloat, typeIEEE64BitFloat};
constexpr DescType kTextTypes[] = {typeChar, typeUnicodeText, typeUTF8Text, typeUTF16ExternalRepresentation};
constexpr DescType kBooleanTypes[] = {typeBoolean, typeTrue, typeFalse};
constexpr DescType kBoolean[] = {typeBoolean};
constexpr DescType kFourCharCodeTypes[] = {typeType, typeEnumerated};
constexpr DescType kCFString[] = {typeCFStringRef};
constexpr DescType kAlias[] = {typeAlias};
constexpr DescType kFileURL[] = {typeFileURL};
constexpr DescType kFileReferences[] = {typeFileURL, typeFSRef};

struct CoercionRow {
    TypeSet from;
    TypeSet to;
    Coercer coerce;
};

// The first row whose sets hold both types converts. Add a row to support a new coercion.
const CoercionRow kCoercions[] = {
    {kNumberTypes, kNumberTypes, coerceNumberToNumber},
    {kNumberTypes, kTextTypes, coerceNumberToText},
    {kBooleanTypes, kBoolean, coerceBooleanToBoolean},
    {kBooleanTypes, kTextTypes, coerceBooleanToText},
    {kTextTypes, kTextTypes, coerceTextToText},
    {kTextTypes, kNumberTypes, coerceTextToNumber},
    {kTextTypes, kBoolean, coerceTextToBoolean},
    {kCFString, kTextTypes, coerceCFStringToText},
    {kFourCharCodeTypes, kTextTypes, coerceFourCharCodeToText},
    {kAlias, kFileURL, coerceAliasToFileURL},
    {kAlias, kTextTypes, coerceAliasToPath},
    {kFileReferences, kAlias, coerceFileToAlias},
};

bool contains(TypeSet set, DescType type) {
    return std::find(set.begin(), set.end(), type) != set.end();
}

Coercer findCoercer(DescType from, DescType to) {
    for (const CoercionRow& row : kCoercions)
        if (contains(row.from, from) && contains(row.to, to))
            return row.coerce;
    return nullptr;
}

// A list holding one copy of the descriptor (an empty list for the null descriptor).
OSErr wrapInList(const AEDesc& desc, AEDesc* result) {
    auto list = std::make_unique<OpaqueAEDataStorageType>(Shape::List);
    list->height = 1;
    if (desc.descriptorType != typeNull || desc.dataHandle) {
        if (heightOf(desc.dataHandle) + 1 > kMaxNesting)
            return errAECoercionFail;
        list->height = heightOf(desc.dataHandle) + 1;
        list->items.push_back(Item{typeWildCard, desc.descriptorType, cloneStorage(desc.dataHandle)});
    }
    *result = makeDesc(typeAEList, std::move(list));
    return noErr;
}

OSErr coerce(const AEDesc& desc, DescType toType, AEDesc* result) {
    const OpaqueAEDataStorageType* s = desc.dataHandle;
    if (toType == typeWildCard || toType == desc.descriptorType) {
        *result = makeDesc(desc.descriptorType, cloneStorage(s));
        return noErr;
    }
    if (toType == typeAEList && !(s && s->shape == Shape::List))
        return wrapInList(desc, result);
    // A record of any type is a record again, and a plain record may take any type (an object
    // specifier is made that way); the items themselves are left as they are.
    if (s && s->shape == Shape::Record && (toType == typeAERecord || desc.descriptorType == typeAERecord)) {
        *result = makeDesc(toType, cloneStorage(s));
        return noErr;
    }
    if (!s || s->isStructured())
        return errAECoercionFail;
    Coercer coercer = findCoercer(desc.descriptorType, toType);
    if (!coercer)
        return errAECoercionFail;
    Bytes converted;
    OSErr status = coercer(desc.descriptorType, ByteView(s->bytes), toType, converted);
    if (status != noErr)
        return status;
    auto out = std::make_unique<OpaqueAEDataStorageType>(Shape::Bytes);
    out->bytes = std::move(converted);
    *result = makeDesc(toType, std::move(out));
    return noErr;
}

} // namespace
} // namespace ae

using namespace ae;

OSErr AECoerceDesc(const AEDesc* theAEDesc, DescType toType, AEDesc* result) {
    return guarded([&]() -> OSErr {
        if (!theAEDesc || !result) {
            setNull(result);
            return paramErr;
        }
        // The source may be the result itself, so convert before writing.
        AEDesc converted = nullDesc();
        OSErr status = coerce(*theAEDesc, toType, &converted);
        *result = converted;
        return status;
    });
}

OSErr AECoercePtr(DescType typeCode, const void* dataPtr, Size dataSize, DescType toType, AEDesc* result) {
    return guarded([&]() -> OSErr {
        setNull(result);
        if (!result)
            return paramErr;
        StoragePtr data;
        OSErr status = makeStorage(typeCode, dataPtr, dataSize, data);
        if (status != noErr)
            return status;
        AEDesc source{typeCode, data.get()};
        return coerce(source, toType, result);
    });
}
