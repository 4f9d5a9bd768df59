// AEText.cpp - text descriptors to CFStrings and back.
#include "AEText.h"

#include <CoreFoundation/CFRetainPtr.h>

#include <cstdlib>
#include <memory>

namespace {

// Pairs with the calloc and malloc calls below, so every HeapBuffer goes back through std::free.
struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};
using HeapBuffer = std::unique_ptr<UInt8, FreeDeleter>;

// A zero-filled copy of the descriptor's data, or null when it cannot be allocated or copied.
HeapBuffer copyData(const AEDesc* desc, Size size) {
    // At least one byte is asked for, so a zero-size descriptor still gets a non-null buffer; null
    // then means only a failed allocation, and empty data gives an empty string.
    HeapBuffer buffer(static_cast<UInt8*>(std::calloc(size > 0 ? static_cast<size_t>(size) : 1, 1)));
    if (!buffer)
        return nullptr;
    // With size 0 nothing is copied and the one zeroed byte stays unused.
    if (size > 0 && AEGetDescData(desc, buffer.get(), size) != noErr)
        return nullptr;
    return buffer;
}

CFStringRef stringFromUnicodeText(const AEDesc* desc) {
    Size size = AEGetDescDataSize(desc);
    HeapBuffer buffer = copyData(desc, size);
    if (!buffer)
        return nullptr;
    const UniChar* characters = reinterpret_cast<const UniChar*>(buffer.get());
    // Only a host-order mark is dropped; a byte-swapped one stays as text. For example, 6 bytes
    // starting with U+FEFF leave 4 bytes, or 2 characters, after the mark.
    if (size > 1 && characters[0] == 0xFEFF) {
        ++characters;
        size -= static_cast<Size>(sizeof(UniChar));
    }
    // The division truncates, so an odd trailing byte is ignored: 5 bytes give 2 characters.
    return CFStringCreateWithCharacters(kCFAllocatorDefault, characters,
                                        size / static_cast<Size>(sizeof(UniChar)));
}

CFStringRef stringFromSystemText(const AEDesc* desc) {
    Size size = AEGetDescDataSize(desc);
    HeapBuffer buffer = copyData(desc, size);
    if (!buffer)
        return nullptr;
    // Null comes back when the bytes are not valid in the system encoding.
    return CFStringCreateWithBytes(kCFAllocatorDefault, buffer.get(), size, CFStringGetSystemEncoding(),
                                   true);
}

// Coerces to 'utxt'; only when that coercion fails is 'TEXT' tried.
CFStringRef stringByCoercion(const AEDesc* desc) {
    CFStringRef result = nullptr;
    AEDesc coerced = {typeNull, nullptr};
    if (AECoerceDesc(desc, typeUnicodeText, &coerced) == noErr) {
        // The type and handle are checked again before the bytes are read as UTF-16.
        if (coerced.descriptorType == typeUnicodeText && coerced.dataHandle)
            result = stringFromUnicodeText(&coerced);
    } else if (AECoerceDesc(desc, typeChar, &coerced) == noErr) {
        if (coerced.descriptorType == typeChar && coerced.dataHandle)
            result = stringFromSystemText(&coerced);
    }
    // coerced starts as the null descriptor, so a failed coercion leaves nothing to dispose of.
    if (coerced.dataHandle)
        AEDisposeDesc(&coerced);
    return result;
}

} // namespace

CFStringRef CreateCFStringFromAEDesc(const AEDesc* desc) {
    // A null descriptor and an empty handle both give null without reading anything.
    if (!desc || !desc->dataHandle)
        return nullptr;

    // A 'cfst' descriptor carries a reference to a string of this process, pointer-sized.
    CFStringRef carried = nullptr;
    // The pointer is read only when the data can hold one, and it is used below only as a
    // fallback. A 'cfst' descriptor reaches the default case and is tried by coercion first.
    if (desc->descriptorType == typeCFStringRef &&
        AEGetDescDataSize(desc) >= static_cast<Size>(sizeof(CFStringRef)))
        AEGetDescData(desc, &carried, sizeof(carried));

    CFStringRef result = nullptr;
    switch (desc->descriptorType) {
    case typeUnicodeText:
        result = stringFromUnicodeText(desc);
        break;
    case typeChar:
        result = stringFromSystemText(desc);
        break;
    case typeNull:
        break;
    default:
        result = stringByCoercion(desc);
        break;
    }
    // The carried string is retained, so the caller owns the result and releases it as it would a
    // created string.
    if (!result && carried)
        result = static_cast<CFStringRef>(CFRetain(carried));
    return result;
}

OSStatus CreateUniTextDescFromCFString(CFStringRef string, AEDesc* outDesc) {
    if (!string || !outDesc)
        return paramErr;
    CFIndex length = CFStringGetLength(string);
    // Two bytes per code unit: a 3-character string gives 6 bytes.
    Size byteCount = static_cast<Size>(length) * static_cast<Size>(sizeof(UniChar));
    // When the string keeps its UTF-16 contiguously, the descriptor is built from it without a
    // buffer.
    if (const UniChar* characters = CFStringGetCharactersPtr(string))
        return AECreateDesc(typeUnicodeText, characters, byteCount, outDesc);

    // At least one byte is requested, so an empty string is not reported as memFullErr.
    HeapBuffer buffer(static_cast<UInt8*>(std::malloc(byteCount > 0 ? static_cast<size_t>(byteCount) : 1)));
    if (!buffer)
        return memFullErr;
    CFStringGetCharacters(string, CFRangeMake(0, length), reinterpret_cast<UniChar*>(buffer.get()));
    // The buffer is freed when this returns, whatever AECreateDesc reports.
    return AECreateDesc(typeUnicodeText, buffer.get(), byteCount, outDesc);
}
