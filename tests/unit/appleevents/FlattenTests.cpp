// FlattenTests.cpp - the byte encoding: round trips of nested and large descriptors, and hostile input.
#include "DescTestSupport.h"

#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

#include <random>

using namespace aetest;

namespace {

Bytes flatten(const AEDesc* desc) {
    // The buffer is sized by AESizeOfFlattenedDesc, and the check on `actual` below shows that
    // this size is exact rather than an upper bound.
    Bytes bytes(static_cast<std::size_t>(AESizeOfFlattenedDesc(desc)));
    Size actual = 0;
    EXPECT_EQ(
        AEFlattenDesc(desc, reinterpret_cast<Ptr>(bytes.data()), static_cast<Size>(bytes.size()), &actual),
        noErr);
    EXPECT_EQ(actual, static_cast<Size>(bytes.size()));
    return bytes;
}

// An event with attributes and parameters: a list of records with a submenu list, big data, a null item.
void makeRichEvent(AppleEvent* event) {
    // The target is given by application signature. The return ID 42 and transaction ID 7 only
    // need to survive the round trip.
    OSType creator = 'MACS';
    Desc target;
    AECreateDesc(typeApplSignature, &creator, 4, target.out());
    ASSERT_EQ(AECreateAppleEvent(kAECoreSuite, kAEGetData, target.get(), 42, 7, event), noErr);

    Desc commands, submenu;
    AECreateList(nullptr, 0, false, commands.out());
    AECreateList(nullptr, 0, false, submenu.out());
    // The same command descriptor goes into both lists. For id 3 the submenu is attached while it
    // holds two items, and command 3 is then appended to the submenu as well. The round-trip test
    // still reads two submenu items from the third command, so the key holds the submenu as it was
    // when stored.
    for (SInt32 id = 1; id <= 3; ++id) {
        Desc command;
        AECreateList(nullptr, 0, true, command.out());
        AEPutKeyPtr(command.out(), 'pnam', typeUTF8Text, "Open", 4);
        AEPutKeyPtr(command.out(), 'cmcd', typeSInt32, &id, 4);
        if (id == 3)
            AEPutKeyDesc(command.out(), 'cmsb', submenu.get());
        AEPutDesc(commands.out(), 0, command.get());
        AEPutDesc(submenu.out(), 0, command.get());
    }
    Desc null;
    // A default Desc is a typeNull descriptor without data. It makes the fourth item of
    // `commands`.
    AEPutDesc(commands.out(), 0, null.get());
    ASSERT_EQ(AEPutParamDesc(event, keyDirectObject, commands.get()), noErr);

    Bytes big(1 << 20);
    // A byte pattern that varies across the buffer, so misplaced data shows up. For example, index
    // 12345 gives 12345*31 = 382695, which wraps to 231.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 31);
    ASSERT_EQ(AEPutParamPtr(event, 'big ', typeData, big.data(), static_cast<Size>(big.size())), noErr);
    SInt32 timeout = 300;
    AEPutAttributePtr(event, keyTimeoutAttr, typeSInt32, &timeout, 4);
}

TEST(Flatten, NestedEventRoundTripsWithAttributesAndParameters) {
    Desc event, back;
    makeRichEvent(event.out());
    Bytes bytes = flatten(event.get());
    ASSERT_EQ(AEUnflattenDescWithLength(bytes.data(), static_cast<Size>(bytes.size()), back.out()), noErr);
    EXPECT_EQ(back.type(), typeAppleEvent);
    // Flattening the decoded event again gives the very same bytes, so the encoding keeps order,
    // attributes and every nested item.
    EXPECT_EQ(flatten(back.get()), bytes);

    OSType id = 0;
    // The event ID is stored as an attribute and read back here as typeType.
    ASSERT_EQ(AEGetAttributePtr(back.get(), keyEventIDAttr, typeType, nullptr, &id, 4, nullptr), noErr);
    EXPECT_EQ(id, static_cast<OSType>(kAEGetData));
    Desc commands, third, submenu, big;
    ASSERT_EQ(AEGetParamDesc(back.get(), keyDirectObject, typeAEList, commands.out()), noErr);
    long count = 0;
    AECountItems(commands.get(), &count);
    EXPECT_EQ(count, 4);
    AEKeyword key = 0;
    ASSERT_EQ(AEGetNthDesc(commands.get(), 3, typeWildCard, &key, third.out()), noErr);
    ASSERT_EQ(AEGetKeyDesc(third.get(), 'cmsb', typeAEList, submenu.out()), noErr);
    AECountItems(submenu.get(), &count);
    EXPECT_EQ(count, 2);
    Desc nullItem;
    ASSERT_EQ(AEGetNthDesc(commands.get(), 4, typeWildCard, &key, nullItem.out()), noErr);
    EXPECT_EQ(nullItem.type(), typeNull);
    EXPECT_FALSE(nullItem.hasData());
    ASSERT_EQ(AEGetParamDesc(back.get(), 'big ', typeWildCard, big.out()), noErr);
    EXPECT_EQ(AEGetDescDataSize(big.get()), 1 << 20);
    EXPECT_EQ(dataOf(big.get())[12345], static_cast<std::uint8_t>(12345 * 31));

    Desc trusted;
    // The entry point that takes no length accepts the same bytes and gives an identical
    // descriptor.
    ASSERT_EQ(AEUnflattenDesc(bytes.data(), trusted.out()), noErr);
    EXPECT_EQ(flatten(trusted.get()), bytes);
}

TEST(Flatten, PlainAndNullDescriptorsRoundTrip) {
    Desc text, null;
    AECreateDesc(typeUnicodeText, nullptr, 0, text.out());
    // An empty text descriptor and a null one; the round trip keeps both the type and whether a
    // data handle exists.
    for (const AEDesc* desc : {text.get(), null.get()}) {
        Bytes bytes = flatten(desc);
        Desc back;
        ASSERT_EQ(AEUnflattenDescWithLength(bytes.data(), static_cast<Size>(bytes.size()), back.out()),
                  noErr);
        EXPECT_EQ(back.type(), desc->descriptorType);
        EXPECT_EQ(back.hasData(), desc->dataHandle != nullptr);
    }
}

TEST(Flatten, SmallBufferReportsTheSizeNeeded) {
    Desc text;
    AECreateDesc(typeChar, "hello", 5, text.out());
    char buffer[4];
    Size actual = 0;
    // A buffer that is too small fails with errAEBufferTooSmall, but still reports the full size
    // needed, so a caller can allocate and try again.
    EXPECT_EQ(AEFlattenDesc(text.get(), buffer, sizeof buffer, &actual), errAEBufferTooSmall);
    EXPECT_EQ(actual, AESizeOfFlattenedDesc(text.get()));
}

// Header for a body of `bodyLength` bytes.
Bytes header(std::uint32_t bodyLength) {
    // Four magic bytes, then the body length as a big-endian 32-bit number. For example, 9 gives
    // 00 00 00 09.
    return Bytes{'A',
                 'E',
                 'D',
                 '1',
                 std::uint8_t(bodyLength >> 24),
                 std::uint8_t(bodyLength >> 16),
                 std::uint8_t(bodyLength >> 8),
                 std::uint8_t(bodyLength)};
}

OSErr unflatten(const Bytes& bytes) {
    Desc out;
    // On any failure the output must hold no data, so a rejected input leaves nothing half-built
    // for the caller to free.
    OSErr status = AEUnflattenDescWithLength(bytes.data(), static_cast<Size>(bytes.size()), out.out());
    if (status != noErr) {
        EXPECT_FALSE(out.hasData());
    }
    return status;
}

TEST(Flatten, HostileHeadersAndCountsAreRejected) {
    Desc text;
    AECreateDesc(typeChar, "hello", 5, text.out());
    Bytes good = flatten(text.get());

    Bytes trailing = good;
    trailing.push_back(0);
    EXPECT_EQ(unflatten(trailing), errAECorruptData) << "bytes after the block";
    Bytes longBody = good;
    // Byte 7 is the low byte of the body length. Adding one and appending one byte keeps the total
    // consistent with the header, yet the descriptor ends one byte early.
    longBody[7] += 1;
    longBody.push_back(0);
    EXPECT_EQ(unflatten(longBody), errAECorruptData) << "a body with bytes left over";
    Bytes badMagic = good;
    // Only the first magic byte changes; the lengths still match.
    badMagic[0] = 'X';
    EXPECT_EQ(unflatten(badMagic), errAECorruptData);

    // A list claiming four billion items in a few bytes, and data claiming four gigabytes.
    Bytes hugeCount = header(9);
    // Nine body bytes, matching header(9): a type, one tag byte and a four-byte count of
    // 0xFFFFFFFF that the empty rest of the body cannot hold.
    for (std::uint8_t b : Bytes{'l', 'i', 's', 't', 2, 0xFF, 0xFF, 0xFF, 0xFF})
        hugeCount.push_back(b);
    EXPECT_EQ(unflatten(hugeCount), errAECorruptData);
    Bytes hugeData = header(9);
    for (std::uint8_t b : Bytes{'T', 'E', 'X', 'T', 1, 0xFF, 0xFF, 0xFF, 0xFF})
        hugeData.push_back(b);
    EXPECT_EQ(unflatten(hugeData), errAECorruptData);
    // Five body bytes: a type and a tag byte the decoder does not accept.
    Bytes unknownTag = header(5);
    for (std::uint8_t b : Bytes{'T', 'E', 'X', 'T', 9})
        unknownTag.push_back(b);
    EXPECT_EQ(unflatten(unknownTag), errAECorruptData);

    Desc out;
    // A null pointer and a negative length are argument errors (paramErr), not corrupt data.
    EXPECT_EQ(AEUnflattenDescWithLength(nullptr, 8, out.out()), paramErr);
    EXPECT_EQ(AEUnflattenDescWithLength(good.data(), -1, out.out()), paramErr);
}

// A 'cfst' descriptor's data is a pointer of the flattening process: another process that decoded it
// would follow a stray pointer as soon as a handler asked for the text.
TEST(Flatten, StringReferencesAreRefusedAtAnyDepth) {
    CFStringRef string = CFSTR("mine");
    Desc reference, list, event;
    ASSERT_EQ(AECreateDesc(typeCFStringRef, &string, sizeof string, reference.out()), noErr);
    AECreateList(nullptr, 0, false, list.out());
    AEPutDesc(list.out(), 0, reference.get());
    AECreateAppleEvent('KVan', 'doit', nullptr, 1, 0, event.out());
    AEPutParamDesc(event.out(), keyDirectObject, list.get());
    // The reference is tried alone, inside a list, and inside an event parameter. Flattening
    // succeeds each time, but both decoding entry points refuse the bytes.
    for (const AEDesc* source : {reference.get(), list.get(), event.get()}) {
        Bytes bytes = flatten(source);
        EXPECT_EQ(unflatten(bytes), errAECorruptData);
        Desc trusted;
        EXPECT_EQ(AEUnflattenDesc(bytes.data(), trusted.out()), errAECorruptData);
    }
}

TEST(Flatten, AbsurdNestingIsRejectedWithoutExhaustingTheStack) {
    // A million lists, each holding the next: far deeper than anything built through the calls.
    const std::size_t levels = 1000000;
    Bytes body;
    // Each level takes 9 bytes: 'list', a tag byte and a count of 1. The innermost is a 5-byte
    // null, so the body is 1000000*9+5 = 9000005 bytes.
    body.reserve(levels * 9 + 5);
    for (std::size_t i = 0; i < levels; ++i)
        for (std::uint8_t b : Bytes{'l', 'i', 's', 't', 2, 0, 0, 0, 1})
            body.push_back(b);
    for (std::uint8_t b : Bytes{'n', 'u', 'l', 'l', 0})
        body.push_back(b);
    Bytes bytes = header(static_cast<std::uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    EXPECT_EQ(unflatten(bytes), errAECorruptData);
}

TEST(Flatten, EveryTruncationAndRandomBitFlipsAreHandled) {
    Desc event, list, text;
    makeRichEvent(event.out());
    // The big parameter would make every truncation slow to copy; a small event exercises the same paths.
    AEDeleteParam(event.out(), 'big ');
    AECreateList(nullptr, 0, false, list.out());
    // A list holding the event and then a short text item, so damage can land in nested and
    // trailing data alike.
    AEPutDesc(list.out(), 0, event.get());
    AEPutPtr(list.out(), 0, typeChar, "tail", 4);
    AECreateDesc(typeUnicodeText, u"x", 2, text.out());

    // A fixed seed makes any failing mutation repeat on every run.
    std::mt19937 random(1234);
    for (const AEDesc* source : {event.get(), list.get(), text.get()}) {
        Bytes good = flatten(source);
        Desc none;
        // A length of zero is corrupt data, not an empty descriptor.
        EXPECT_EQ(AEUnflattenDescWithLength(good.data(), 0, none.out()), errAECorruptData);
        // Exact-size copies, so that the address sanitizer sees any read past the end.
        for (std::size_t length = 1; length < good.size(); ++length) {
            Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
            ASSERT_EQ(unflatten(truncated), errAECorruptData) << length;
        }
        for (int round = 0; round < 3000; ++round) {
            Bytes mutated = good;
            // Between one and four flips per round, each at a bit chosen anywhere in the buffer.
            int flips = 1 + static_cast<int>(random() % 4);
            for (int f = 0; f < flips; ++f) {
                std::size_t bit = random() % (mutated.size() * 8);
                // The bit index splits into a byte and a bit; for example, bit 19 flips mask 0x08
                // in byte 2.
                mutated[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            }
            Desc out;
            OSErr status =
                AEUnflattenDescWithLength(mutated.data(), static_cast<Size>(mutated.size()), out.out());
            ASSERT_TRUE(status == noErr || status == errAECorruptData) << status;
            if (status == noErr) { // whatever was accepted is a usable descriptor
                // An accepted mutation must flatten back to exactly the mutated bytes, so whatever
                // is accepted has a single encoding.
                EXPECT_EQ(flatten(out.get()), mutated);
            }
        }
    }
}

} // namespace
