// SeedCorpus.cpp - writes the fuzzers' seed inputs with the platform's own encoders: `fuzz_seed_corpus
// <corpus folder>`.
//
// The seeds are committed under tests/fuzz/corpus; run this again when an encoding changes.
#include <AE/AE.h>
#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
// Set once by main from its only argument before any seed is written; every seed path is built
// under it.
std::string corpus;

// Writes one seed to corpus/target/name, where target is the subfolder for one fuzzer. The
// subfolder must already exist, because the stream does not create folders. A failed open or write
// is only reported, so the run goes on and main still returns 0.
void save(const std::string& target, const std::string& name, const Bytes& bytes) {
    std::ofstream out(corpus + "/" + target + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream state is checked after the write, so this one test catches a failed open as well
    // as a failed write.
    if (!out)
        std::fprintf(stderr, "cannot write %s/%s\n", target.c_str(), name.c_str());
}

// ---- Property lists ----

CFRetainPtr<CFStringRef> str(const char* utf8) {
    // adoptCF takes over the reference from the create call, so the string is released when the
    // returned pointer goes away.
    return adoptCF(CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8));
}

// Every integer is stored as a signed 64-bit number, so INT64_MAX and INT64_MIN below fit exactly.
// CFNumberCreate reads from an address, so the by-value parameter gives it one.
CFRetainPtr<CFNumberRef> integer(SInt64 value) {
    return adoptCF(CFNumberCreate(nullptr, kCFNumberSInt64Type, &value));
}

// Each list gives two seeds, for example preferences.xml.plist and preferences.binary.plist. XML
// is written first, so if XML encoding fails neither file is written, and if binary fails only the
// XML one is.
void savePlist(const std::string& name, CFPropertyListRef list) {
    for (auto format : {kCFPropertyListXMLFormat_v1_0, kCFPropertyListBinaryFormat_v1_0}) {
        // No error object is asked for, so a null result is the only sign that encoding failed.
        auto data = adoptCF(CFPropertyListCreateData(nullptr, list, format, 0, nullptr));
        if (!data) {
            std::fprintf(stderr, "cannot write the property list %s\n", name.c_str());
            return;
        }
        save("property_list",
             name + (format == kCFPropertyListXMLFormat_v1_0 ? ".xml.plist" : ".binary.plist"),
             Bytes(CFDataGetBytePtr(data.get()), CFDataGetBytePtr(data.get()) + CFDataGetLength(data.get())));
    }
}

// The CFType callbacks make the container retain what it holds, which is why temporaries such as
// integer(...).get() can be inserted and then released at the end of the statement.
CFRetainPtr<CFMutableDictionaryRef> dictionary() {
    return adoptCF(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                             &kCFTypeDictionaryValueCallBacks));
}

CFRetainPtr<CFMutableArrayRef> array() {
    return adoptCF(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
}

// Builds four lists: a preferences domain, a tree of every value type, and two roots that are not
// containers. This gives eight files when both encodings succeed.
void propertyLists() {
    // The shape of Keyvane's own preferences domain: a version, a list of shortcut records, a key
    // combination.
    auto shortcut = dictionary();
    CFDictionarySetValue(shortcut.get(), CFSTR("PLUGIN"), CFSTR("org.keyvane.TextActions"));
    CFDictionarySetValue(shortcut.get(), CFSTR("SUBMENU"), CFSTR("Text"));
    CFDictionarySetValue(shortcut.get(), CFSTR("NAME"), CFSTR("Upper Case"));
    CFDictionarySetValue(shortcut.get(), CFSTR("PREFERS_TEXT_CONTEXT"), kCFBooleanTrue);
    CFDictionarySetValue(shortcut.get(), CFSTR("KEYCHAR"), CFSTR("U"));
    CFDictionarySetValue(shortcut.get(), CFSTR("MODIFIERS"), integer(0x1900).get());
    CFDictionarySetValue(shortcut.get(), CFSTR("KEYCODE"), integer(32).get());
    auto shortcuts = array();
    CFArrayAppendValue(shortcuts.get(), shortcut.get());
    auto showMenu = dictionary();
    CFDictionarySetValue(showMenu.get(), CFSTR("KEYCHAR"), CFSTR(" "));
    CFDictionarySetValue(showMenu.get(), CFSTR("MODIFIERS"), integer(0x1100).get());
    CFDictionarySetValue(showMenu.get(), CFSTR("KEYCODE"), integer(49).get());
    auto domain = dictionary();
    CFDictionarySetValue(domain.get(), CFSTR("VERSION"), integer(2).get());
    CFDictionarySetValue(domain.get(), CFSTR("CM_SHORTCUTS"), shortcuts.get());
    CFDictionarySetValue(domain.get(), CFSTR("SHOW_MENU_SHORTCUT"), showMenu.get());
    CFDictionarySetValue(domain.get(), CFSTR("BEZEL_IMAGE"), CFSTR("Keyboard"));
    savePlist("preferences", domain.get());

    // One value of every type, edge values included.
    auto every = dictionary();
    // Holds UTF-8 sequences of two, three and four bytes, plus the characters that the XML writer
    // must escape.
    CFDictionarySetValue(every.get(), CFSTR("string"),
                         str("h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x98\x80 <&>").get());
    CFDictionarySetValue(every.get(), CFSTR("empty string"), CFSTR(""));
    CFDictionarySetValue(every.get(), CFSTR("negative"), integer(-42).get());
    CFDictionarySetValue(every.get(), CFSTR("largest"), integer(INT64_MAX).get());
    CFDictionarySetValue(every.get(), CFSTR("smallest"), integer(INT64_MIN).get());
    // A small double that is not a whole number, so the real type is exercised rather than the
    // integer one.
    double real = 3.25e-7;
    CFDictionarySetValue(every.get(), CFSTR("real"),
                         adoptCF(CFNumberCreate(nullptr, kCFNumberDoubleType, &real)).get());
    CFDictionarySetValue(every.get(), CFSTR("true"), kCFBooleanTrue);
    CFDictionarySetValue(every.get(), CFSTR("false"), kCFBooleanFalse);
    // The absolute time is a whole number of seconds, so rounding a date to seconds in the XML
    // form leaves it unchanged.
    CFDictionarySetValue(every.get(), CFSTR("date"), adoptCF(CFDateCreate(nullptr, 820454400.0)).get());
    // Includes a zero byte and the two highest byte values.
    const UInt8 blob[] = {0, 1, 2, 0xFE, 0xFF};
    CFDictionarySetValue(every.get(), CFSTR("data"), adoptCF(CFDataCreate(nullptr, blob, sizeof blob)).get());
    CFDictionarySetValue(every.get(), CFSTR("empty array"), array().get());
    CFDictionarySetValue(every.get(), CFSTR("empty dictionary"), dictionary().get());
    auto nested = array();
    // The dictionary is wrapped in an array, so this seed's root is an array holding a dictionary
    // and a string.
    CFArrayAppendValue(nested.get(), every.get());
    CFArrayAppendValue(nested.get(), CFSTR("x"));
    savePlist("every-type", nested.get());
    savePlist("string-root", CFSTR("just a string"));
    savePlist("integer-root", integer(7).get());
}

// ---- Descriptors ----

void saveDesc(const std::string& name, const AEDesc& desc) {
    // Asks for the flattened size first and sizes the buffer to match. If flattening fails,
    // nothing is saved for that name.
    Bytes bytes(static_cast<size_t>(AESizeOfFlattenedDesc(&desc)));
    Size written = 0;
    if (AEFlattenDesc(&desc, reinterpret_cast<Ptr>(bytes.data()), static_cast<Size>(bytes.size()),
                      &written) != noErr) {
        std::fprintf(stderr, "cannot flatten %s\n", name.c_str());
        return;
    }
    save("descriptor", name, bytes);
}

void descriptors() {
    AEDescOwner null;
    // A default-constructed descriptor is flattened as it stands.
    saveDesc("null", *null.get());
    const char utf8[] = "Caf\xC3\xA9 \xF0\x9F\x98\x80";
    AEDescOwner text;
    // sizeof minus one leaves out the terminating NUL; the digits and the URL below do the same.
    AECreateDesc(typeUTF8Text, utf8, sizeof utf8 - 1, text.initializeInto());
    saveDesc("utf8-text", *text.get());
    AEDescOwner unicode;
    // The Unicode descriptor comes from the UTF-8 one, so text must exist first; unicode is reused
    // later by the record and the reply.
    AECoerceDesc(text.get(), typeUnicodeText, unicode.initializeInto());
    saveDesc("unicode-text", *unicode.get());
    SInt32 number = -12345;
    AEDescOwner integer;
    AECreateDesc(typeSInt32, &number, sizeof number, integer.initializeInto());
    saveDesc("integer", *integer.get());
    double real = 2.5;
    AEDescOwner floating;
    AECreateDesc(typeIEEE64BitFloat, &real, sizeof real, floating.initializeInto());
    saveDesc("real", *floating.get());
    const char digits[] = " 42 ";
    AEDescOwner numberText;
    // The digits are padded with spaces and stored as plain character text, not as a number type.
    AECreateDesc(typeChar, digits, sizeof digits - 1, numberText.initializeInto());
    saveDesc("number-text", *numberText.get());

    AEDescOwner list;
    // Passing false makes a plain list. Index 0 appends, so the list holds the text, the integer
    // and the boolean in that order.
    AECreateList(nullptr, 0, false, list.initializeInto());
    AEPutDesc(list.get(), 0, text.get());
    AEPutDesc(list.get(), 0, integer.get());
    Boolean yes = true;
    AEPutPtr(list.get(), 0, typeBoolean, &yes, sizeof yes);
    saveDesc("list", *list.get());

    AEDescOwner record;
    // Passing true makes a record, whose items are stored under keys.
    AECreateList(nullptr, 0, true, record.initializeInto());
    AEPutKeyDesc(record.get(), 'name', unicode.get());
    AEPutKeyDesc(record.get(), 'kids', list.get());
    saveDesc("record", *record.get());
    AEDescOwner specifier;
    // The specifier is coerced from the finished record, so both keys must already be in place.
    AECoerceDesc(record.get(), typeObjectSpecifier, specifier.initializeInto());
    saveDesc("object-specifier", *specifier.get());

    const char url[] = "file:///tmp";
    AEDescOwner fileURL;
    AECreateDesc(typeFileURL, url, sizeof url - 1, fileURL.initializeInto());
    saveDesc("file-url", *fileURL.get());
    AEDescOwner alias;
    // The alias seed is written only when the coercion succeeds, so it may be missing from a
    // corpus.
    if (AECoerceDesc(fileURL.get(), typeAlias, alias.initializeInto()) == noErr)
        saveDesc("alias", *alias.get());

    // An event as AESend puts it on the wire: class, ID, address, reply and time-out attributes.
    AEDescOwner target;
    SInt32 pid = 4242;
    AECreateDesc(typeKernelProcessID, &pid, sizeof pid, target.initializeInto());
    AEDescOwner event;
    // The arguments are the event class, the event ID, the target, return ID 7 and transaction ID
    // 0.
    AECreateAppleEvent('KVan', 'doit', target.get(), 7, 0, event.initializeInto());
    AEPutParamDesc(event.get(), keyDirectObject, text.get());
    AEPutParamDesc(event.get(), 'list', list.get());
    SInt32 thirteen = 13;
    AEPutParamPtr(event.get(), 'numb', typeSInt32, &thirteen, sizeof thirteen);
    AEPutAttributePtr(event.get(), keyReplyRequestedAttr, typeBoolean, &yes, sizeof yes);
    SInt32 ticks = 600;
    AEPutAttributePtr(event.get(), keyTimeoutAttr, typeSInt32, &ticks, sizeof ticks);
    saveDesc("event", *event.get());
    AEDescOwner reply;
    // The reply has no target address; its direct object is the Unicode text.
    AECreateAppleEvent('aevt', 'ansr', nullptr, 7, 0, reply.initializeInto());
    AEPutParamDesc(reply.get(), keyDirectObject, unicode.get());
    saveDesc("reply", *reply.get());
}

// ---- Message-port frames (first byte: bit 0 sender side, bit 1 hang up) ----

void putU32(Bytes& out, uint32_t value) {
    // Copies the value's bytes in memory order, so frames use the host's byte order.
    uint8_t raw[4];
    std::memcpy(raw, &value, 4);
    out.insert(out.end(), raw, raw + 4);
}

// A frame is a 20-byte header of five 32-bit words (the magic number, the flags, the message ID,
// the sequence and the payload length) followed by the payload. For example, "one" gives a 23-byte
// frame.
Bytes frame(uint32_t flags, int32_t msgid, uint32_t sequence, const std::string& payload) {
    Bytes out;
    putU32(out, 0x4B564D50);
    putU32(out, flags);
    putU32(out, static_cast<uint32_t>(msgid));
    putU32(out, sequence);
    putU32(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The side byte comes first, with bits as named in the section heading. The frames follow it back
// to back.
Bytes stream(uint8_t side, std::initializer_list<Bytes> frames) {
    Bytes out{side};
    for (const Bytes& f : frames)
        out.insert(out.end(), f.begin(), f.end());
    return out;
}

void messagePortFrames() {
    constexpr uint32_t kRequest = 1, kWantsReply = 2, kReply = 4, kHasData = 8;
    // A multi-character literal used as a message ID.
    int32_t aevt = 'aevt';
    save("message_port", "request-with-reply",
         stream(0, {frame(kRequest | kWantsReply | kHasData, aevt, 1, "event bytes")}));
    // The second frame has no data flag and an empty payload. The third sets the data flag but
    // still carries zero payload bytes.
    save("message_port", "requests-pipelined",
         stream(0, {frame(kRequest | kHasData, 1, 1, "one"), frame(kRequest | kWantsReply, 2, 2, ""),
                    frame(kRequest | kWantsReply | kHasData, 3, 3, "")}));
    save("message_port", "request-then-hang-up",
         stream(2, {frame(kRequest | kHasData, aevt, 9, "fire and forget")}));
    // The full frame is 20 + 9 = 29 bytes. Cutting it to 25 keeps the header and 5 payload bytes
    // while the length field still says 9, and then side 2 hangs up.
    Bytes cutShort = frame(kRequest | kHasData, 1, 1, "truncated");
    cutShort.resize(25);
    save("message_port", "request-cut-short", stream(2, {cutShort}));
    save("message_port", "reply", stream(1, {frame(kReply | kHasData, 5, 1, "answer")}));
    // A reply with sequence 0 comes before the reply with sequence 1, both for message 5.
    save("message_port", "late-reply-then-reply",
         stream(1, {frame(kReply | kHasData, 5, 0, "late"), frame(kReply, 5, 1, "")}));
    // Side 3 sets both bits, so the sender side receives a reply frame and then hangs up.
    save("message_port", "reply-then-hang-up", stream(3, {frame(kReply | kHasData, 5, 7, "not ours")}));
}

} // namespace

int main(int argc, char** argv) {
    // Exits with 2 unless exactly one folder is given.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // The three groups write to the property_list, descriptor and message_port subfolders.
    corpus = argv[1];
    propertyLists();
    descriptors();
    messagePortFrames();
    return 0;
}
