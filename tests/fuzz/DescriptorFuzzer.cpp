// DescriptorFuzzer.cpp - libFuzzer harness: any bytes as a flattened descriptor, read, walked, coerced and
// served as an event.
//
// The bytes are what another process sends to this one's Apple-event port (and what a reply brings
// back). The encoding is canonical, so whatever decodes must flatten to the very same bytes; the
// data of a list, record or event must rebuild an equal descriptor; every item and coercion must
// come back as data or as an error status; text read as a CFString must survive the way back to a
// descriptor; an event is served as the port serves it.
#include "AEText.h"
#include "appleevents/AEInterprocess.h"

#include <AE/AE.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "descriptor fuzzer: %s\n", what);
    std::abort();
}

void check(bool condition, const char* what) {
    if (!condition)
        fail(what);
}

std::vector<uint8_t> flatten(const AEDesc& desc) {
    Size size = AESizeOfFlattenedDesc(&desc);
    check(size >= 8, "flattened size too small");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    Size written = 0;
    check(AEFlattenDesc(&desc, reinterpret_cast<Ptr>(bytes.data()), size, &written) == noErr,
          "cannot flatten");
    check(written == size, "flattened size differs from the size announced");
    return bytes;
}

constexpr DescType kTargetTypes[] = {
    typeUnicodeText, typeUTF8Text,       typeChar,           typeUTF16ExternalRepresentation,
    typeSInt16,      typeSInt32,         typeSInt64,         typeUInt32,
    typeUInt64,      typeIEEE32BitFloat, typeIEEE64BitFloat, typeBoolean,
    typeFileURL,     typeAlias,          typeAEList,         typeAERecord,
    typeType,
};

bool isText(DescType type) {
    return type == typeUnicodeText || type == typeUTF8Text || type == typeChar ||
           type == typeUTF16ExternalRepresentation;
}

std::vector<uint8_t> dataOf(const AEDesc& desc) {
    Size size = AEGetDescDataSize(&desc);
    check(size >= 0, "negative data size");
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (size > 0)
        check(AEGetDescData(&desc, data.data(), size) == noErr, "cannot get the data of a descriptor");
    return data;
}

// Text that went to UTF-8 once is a fixed point of UTF-8 -> Unicode -> UTF-8, but for a leading
// U+FEFF: in 'utxt' that is a byte-order mark, which every reader drops.
void checkTextRoundTrip(const AEDesc& utf8) {
    std::vector<uint8_t> text = dataOf(utf8);
    if (text.size() >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF)
        return;
    AEDescOwner unicode;
    if (AECoerceDesc(&utf8, typeUnicodeText, unicode.initializeInto()) != noErr)
        return;
    AEDescOwner back;
    check(AECoerceDesc(unicode.get(), typeUTF8Text, back.initializeInto()) == noErr,
          "Unicode text does not go back to UTF-8");
    check(dataOf(utf8) == dataOf(*back.get()), "UTF-8 -> Unicode -> UTF-8 changed the text");
}

void coerceEveryWay(const AEDesc& desc) {
    for (DescType to : kTargetTypes) {
        AEDescOwner result;
        OSErr status = AECoerceDesc(&desc, to, result.initializeInto());
        if (status != noErr) {
            check(result.type() == typeNull && !result.get()->dataHandle, "failed coercion left a result");
            continue;
        }
        check(result.type() == to, "coercion gave another type");
        dataOf(*result.get());
        if (to == typeUTF8Text && isText(desc.descriptorType))
            checkTextRoundTrip(*result.get());
    }
}

// The data of a list, record or event rebuilds the descriptor.
void checkDataRoundTrip(const AEDesc& desc) {
    DescType type = desc.descriptorType;
    if (type != typeAEList && type != typeAERecord && type != typeAppleEvent)
        return;
    if (!desc.dataHandle)
        return;
    std::vector<uint8_t> data = dataOf(desc);
    AEDescOwner rebuilt;
    OSErr status = AECreateDesc(type, data.data(), static_cast<Size>(data.size()), rebuilt.initializeInto());
    // A record's data typed as a list (or the other way round) is refused; everything else rebuilds.
    if (status == errAECorruptData)
        return;
    check(status == noErr, "the data of a structured descriptor does not rebuild it");
    check(flatten(*rebuilt.get()) == flatten(desc), "rebuilt descriptor differs");
}

// What the agent does with text that another process answers with.
void checkStringRoundTrip(const AEDesc& desc) {
    auto string = adoptCF(CreateCFStringFromAEDesc(&desc));
    if (!string ||
        (CFStringGetLength(string.get()) > 0 && CFStringGetCharacterAtIndex(string.get(), 0) == 0xFEFF))
        return; // a leading U+FEFF is read back as a byte-order mark, by design
    AEDescOwner unicode;
    check(CreateUniTextDescFromCFString(string.get(), unicode.get()) == noErr,
          "a string read cannot be sent back");
    auto again = adoptCF(CreateCFStringFromAEDesc(unicode.get()));
    check(again && CFEqual(again.get(), string.get()), "string -> 'utxt' -> string changed the text");
}

void walk(const AEDesc& desc, int depth) {
    check(depth <= 200, "walk deeper than the nesting limit");
    coerceEveryWay(desc);
    checkStringRoundTrip(desc);
    checkDataRoundTrip(desc);
    long count = 0;
    if (AECountItems(&desc, &count) != noErr)
        return;
    check(count >= 0, "negative item count");
    bool record = AECheckIsRecord(&desc);
    for (long i = 1; i <= count; ++i) {
        AEKeyword key = 0;
        AEDescOwner item;
        check(AEGetNthDesc(&desc, i, typeWildCard, &key, item.initializeInto()) == noErr,
              "a counted item cannot be read");
        DescType type = 0;
        Size size = 0;
        check(AESizeOfNthItem(&desc, i, &type, &size) == noErr && type == item.type(),
              "item size and item disagree");
        if (record) {
            AEDescOwner byKey;
            check(AEGetKeyDesc(&desc, key, typeWildCard, byKey.initializeInto()) == noErr,
                  "a record's key cannot be read");
        }
        walk(*item.get(), depth + 1);
    }
    check(AEGetNthDesc(&desc, count + 1, typeWildCard, nullptr, nullptr) != noErr,
          "an item past the end was read");
}

// A handler that reads what handlers usually read, and answers with it.
OSErr readingHandler(const AppleEvent* event, AppleEvent* reply, SRefCon) {
    AEDescOwner direct;
    if (AEGetParamDesc(event, keyDirectObject, typeUnicodeText, direct.initializeInto()) == noErr && reply &&
        reply->descriptorType == typeAppleEvent)
        AEPutParamDesc(reply, keyDirectObject, direct.get());
    SInt32 number = 0;
    AEGetParamPtr(event, 'numb', typeSInt32, nullptr, &number, sizeof number, nullptr);
    AEDescOwner list;
    AEGetParamDesc(event, 'list', typeAEList, list.initializeInto());
    return number == 13 ? OSErr(errAEEventNotHandled) : OSErr(noErr);
}

// What the Apple-event port does with a request, then what the sender does with the reply.
void serveAsEvent(const AEDesc& event) {
    if (event.descriptorType != typeAppleEvent)
        return;
    Boolean wanted = true;
    AEGetAttributePtr(&event, keyReplyRequestedAttr, typeBoolean, nullptr, &wanted, sizeof wanted, nullptr);
    AEDescOwner reply;
    if (wanted && ae::ipc::createReplyFor(&event, reply.get()) != noErr)
        return;
    ae::ipc::dispatchEvent(&event, wanted ? reply.get() : nullptr);
    if (!wanted)
        return;
    std::vector<uint8_t> replyBytes = flatten(*reply.get());
    AEDescOwner received;
    check(AEUnflattenDescWithLength(replyBytes.data(), static_cast<Size>(replyBytes.size()),
                                    received.get()) == noErr &&
              received.type() == typeAppleEvent,
          "a reply does not decode");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    check(AEInstallEventHandler(typeWildCard, typeWildCard, NewAEEventHandlerUPP(readingHandler), nullptr,
                                false) == noErr,
          "cannot install the handler");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    AEDescOwner desc;
    OSStatus status = AEUnflattenDescWithLength(bytes, static_cast<Size>(size), desc.get());
    if (status != noErr) {
        check(desc.type() == typeNull && !desc.get()->dataHandle, "failed decoding left a result");
        return 0;
    }
    // Canonical: the same bytes again.
    std::vector<uint8_t> again = flatten(*desc.get());
    check(again.size() == size && std::memcmp(again.data(), bytes, size) == 0, "flatten(unflatten(x)) != x");
    // The call without a length reads the length from the header: the same descriptor.
    AEDescOwner fromHeader;
    check(AEUnflattenDesc(bytes, fromHeader.initializeInto()) == noErr && flatten(*fromHeader.get()) == again,
          "decoding without a length differs");
    AEDescOwner copy;
    check(AEDuplicateDesc(desc.get(), copy.initializeInto()) == noErr && flatten(*copy.get()) == again,
          "a duplicate differs");

    walk(*desc.get(), 0);
    serveAsEvent(*desc.get());
    return 0;
}
