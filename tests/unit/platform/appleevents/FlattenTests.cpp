// FlattenTests.cpp - the byte encoding: round trips of nested and large descriptors, and hostile input.
#include "DescTestSupport.h"

#include <AE/AEDescOwner.h>
#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

#include <random>

using namespace aetest;

namespace {

// Sizes the buffer from AESizeOfFlattenedDesc and checks that AEFlattenDesc reports writing
// exactly that many bytes.
Bytes flatten(const AEDesc* desc) {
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
    // AECreateAppleEvent takes a return ID of 42 and a transaction ID of 7, addressed to an
    // application signature.
    OSType creator = 'MACS';
    AEDescOwner target;
    AECreateDesc(typeApplSignature, &creator, 4, target.initializeInto());
    ASSERT_EQ(AECreateAppleEvent(kAECoreSuite, kAEGetData, target.get(), 42, 7, event), noErr);

    AEDescOwner commands, submenu;
    AECreateList(nullptr, 0, false, commands.initializeInto());
    AECreateList(nullptr, 0, false, submenu.initializeInto());
    // Each command is appended to both lists. When command 3 gets 'cmsb', submenu holds commands 1
    // and 2, and the put copies it, so its nested submenu keeps two items.
    for (SInt32 id = 1; id <= 3; ++id) {
        AEDescOwner command;
        AECreateList(nullptr, 0, true, command.initializeInto());
        AEPutKeyPtr(command.get(), 'pnam', typeUTF8Text, "Open", 4);
        AEPutKeyPtr(command.get(), 'cmcd', typeSInt32, &id, 4);
        if (id == 3)
            AEPutKeyDesc(command.get(), 'cmsb', submenu.get());
        AEPutDesc(commands.get(), 0, command.get());
        AEPutDesc(submenu.get(), 0, command.get());
    }
    // The empty holder adds a typeNull descriptor as the fourth item.
    AEDescOwner null;
    AEPutDesc(commands.get(), 0, null.get());
    ASSERT_EQ(AEPutParamDesc(event, keyDirectObject, commands.get()), noErr);

    // One MiB in which byte i is i * 31 cut to eight bits, so the check of byte 12345 can compute
    // the value it expects.
    Bytes big(1 << 20);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i * 31);
    ASSERT_EQ(AEPutParamPtr(event, 'big ', typeData, big.data(), static_cast<Size>(big.size())), noErr);
    SInt32 timeout = 300;
    AEPutAttributePtr(event, keyTimeoutAttr, typeSInt32, &timeout, 4);
}

// Unflattening and then flattening again must give identical bytes; the checks after that sample
// an attribute, the nesting, the null item and the large parameter.
TEST(Flatten, NestedEventRoundTripsWithAttributesAndParameters) {
    AEDescOwner event, back;
    makeRichEvent(event.get());
    Bytes bytes = flatten(event.get());
    ASSERT_EQ(AEUnflattenDescWithLength(bytes.data(), static_cast<Size>(bytes.size()), back.get()), noErr);
    EXPECT_EQ(back.type(), typeAppleEvent);
    EXPECT_EQ(flatten(back.get()), bytes);

    OSType id = 0;
    ASSERT_EQ(AEGetAttributePtr(back.get(), keyEventIDAttr, typeType, nullptr, &id, 4, nullptr), noErr);
    EXPECT_EQ(id, static_cast<OSType>(kAEGetData));
    AEDescOwner commands, third, submenu, big;
    ASSERT_EQ(AEGetParamDesc(back.get(), keyDirectObject, typeAEList, commands.initializeInto()), noErr);
    long count = 0;
    AECountItems(commands.get(), &count);
    EXPECT_EQ(count, 4);
    AEKeyword key = 0;
    ASSERT_EQ(AEGetNthDesc(commands.get(), 3, typeWildCard, &key, third.initializeInto()), noErr);
    ASSERT_EQ(AEGetKeyDesc(third.get(), 'cmsb', typeAEList, submenu.initializeInto()), noErr);
    AECountItems(submenu.get(), &count);
    EXPECT_EQ(count, 2);
    AEDescOwner nullItem;
    ASSERT_EQ(AEGetNthDesc(commands.get(), 4, typeWildCard, &key, nullItem.initializeInto()), noErr);
    EXPECT_EQ(nullItem.type(), typeNull);
    EXPECT_FALSE(nullItem.hasData());
    ASSERT_EQ(AEGetParamDesc(back.get(), 'big ', typeWildCard, big.initializeInto()), noErr);
    EXPECT_EQ(AEGetDescDataSize(big.get()), 1 << 20);
    EXPECT_EQ(dataOf(big.get())[12345], static_cast<std::uint8_t>(12345 * 31));

    // AEUnflattenDesc takes no length and has only the encoded header to tell where the body ends.
    AEDescOwner trusted;
    ASSERT_EQ(AEUnflattenDesc(bytes.data(), trusted.initializeInto()), noErr);
    EXPECT_EQ(flatten(trusted.get()), bytes);
}

// Empty typeUnicodeText keeps a zero-size data handle and typeNull keeps none; both facts must
// survive the round trip.
TEST(Flatten, PlainAndNullDescriptorsRoundTrip) {
    AEDescOwner text, null;
    AECreateDesc(typeUnicodeText, nullptr, 0, text.initializeInto());
    for (const AEDesc* desc : {text.get(), null.get()}) {
        Bytes bytes = flatten(desc);
        AEDescOwner back;
        ASSERT_EQ(AEUnflattenDescWithLength(bytes.data(), static_cast<Size>(bytes.size()), back.get()),
                  noErr);
        EXPECT_EQ(back.type(), desc->descriptorType);
        EXPECT_EQ(back.hasData(), desc->dataHandle != nullptr);
    }
}

// Four bytes cannot hold the encoding, so the call fails with errAEBufferTooSmall but still
// reports the size that is needed.
TEST(Flatten, SmallBufferReportsTheSizeNeeded) {
    AEDescOwner text;
    AECreateDesc(typeChar, "hello", 5, text.initializeInto());
    char buffer[4];
    Size actual = 0;
    EXPECT_EQ(AEFlattenDesc(text.get(), buffer, sizeof buffer, &actual), errAEBufferTooSmall);
    EXPECT_EQ(actual, AESizeOfFlattenedDesc(text.get()));
}

// Header for a body of `bodyLength` bytes.
Bytes header(std::uint32_t bodyLength) {
    // Four bytes 'AED1', then the body length big-endian: a length of 9 gives 0, 0, 0, 9.
    return Bytes{'A',
                 'E',
                 'D',
                 '1',
                 std::uint8_t(bodyLength >> 24),
                 std::uint8_t(bodyLength >> 16),
                 std::uint8_t(bodyLength >> 8),
                 std::uint8_t(bodyLength)};
}

// Also checks that a rejected input leaves the output descriptor without data.
OSErr unflatten(const Bytes& bytes) {
    AEDescOwner out;
    OSErr status = AEUnflattenDescWithLength(bytes.data(), static_cast<Size>(bytes.size()), out.get());
    if (status != noErr) {
        EXPECT_FALSE(out.hasData());
    }
    return status;
}

TEST(Flatten, HostileHeadersAndCountsAreRejected) {
    AEDescOwner text;
    AECreateDesc(typeChar, "hello", 5, text.initializeInto());
    Bytes good = flatten(text.get());

    // One extra byte after a correct block exceeds the length the header gives.
    Bytes trailing = good;
    trailing.push_back(0);
    EXPECT_EQ(unflatten(trailing), errAECorruptData) << "bytes after the block";
    // Byte 7 is the low byte of the header's length, so adding 1 to it and appending a byte makes
    // the header match the input while the body has a byte the descriptor does not use.
    Bytes longBody = good;
    longBody[7] += 1;
    longBody.push_back(0);
    EXPECT_EQ(unflatten(longBody), errAECorruptData) << "a body with bytes left over";
    Bytes badMagic = good;
    badMagic[0] = 'X';
    EXPECT_EQ(unflatten(badMagic), errAECorruptData);

    // A list claiming four billion items in a few bytes, and data claiming four gigabytes.
    Bytes hugeCount = header(9);
    // Each body is four type bytes, one kind byte, and for the first two a four-byte count or
    // length of 0xFFFFFFFF with nothing after it.
    for (std::uint8_t b : Bytes{'l', 'i', 's', 't', 2, 0xFF, 0xFF, 0xFF, 0xFF})
        hugeCount.push_back(b);
    EXPECT_EQ(unflatten(hugeCount), errAECorruptData);
    Bytes hugeData = header(9);
    for (std::uint8_t b : Bytes{'T', 'E', 'X', 'T', 1, 0xFF, 0xFF, 0xFF, 0xFF})
        hugeData.push_back(b);
    EXPECT_EQ(unflatten(hugeData), errAECorruptData);
    // The kind byte 9 is one the decoder must not accept.
    Bytes unknownTag = header(5);
    for (std::uint8_t b : Bytes{'T', 'E', 'X', 'T', 9})
        unknownTag.push_back(b);
    EXPECT_EQ(unflatten(unknownTag), errAECorruptData);

    AEDescOwner out;
    // A null source or a negative length gives paramErr.
    EXPECT_EQ(AEUnflattenDescWithLength(nullptr, 8, out.get()), paramErr);
    EXPECT_EQ(AEUnflattenDescWithLength(good.data(), -1, out.get()), paramErr);
}

// A 'cfst' descriptor's data is a pointer of the flattening process: another process that decoded it
// would follow a stray pointer as soon as a handler asked for the text.
TEST(Flatten, StringReferencesAreRefusedAtAnyDepth) {
    // The descriptor's data is the CFStringRef pointer value itself. Flattening succeeds, but
    // unflattening refuses it at top level, inside a list and inside an event parameter, both with
    // and without a length.
    CFStringRef string = CFSTR("mine");
    AEDescOwner reference, list, event;
    ASSERT_EQ(AECreateDesc(typeCFStringRef, &string, sizeof string, reference.initializeInto()), noErr);
    AECreateList(nullptr, 0, false, list.initializeInto());
    AEPutDesc(list.get(), 0, reference.get());
    // The event is created with a null target descriptor.
    AECreateAppleEvent('KVan', 'doit', nullptr, 1, 0, event.initializeInto());
    AEPutParamDesc(event.get(), keyDirectObject, list.get());
    for (const AEDesc* source : {reference.get(), list.get(), event.get()}) {
        Bytes bytes = flatten(source);
        EXPECT_EQ(unflatten(bytes), errAECorruptData);
        AEDescOwner trusted;
        EXPECT_EQ(AEUnflattenDesc(bytes.data(), trusted.initializeInto()), errAECorruptData);
    }
}

// Each level is nine bytes, a 'list' with one item, and a five-byte 'null' ends the chain:
// 1,000,000 levels make a body of 9,000,005 bytes, which must be rejected.
TEST(Flatten, AbsurdNestingIsRejectedWithoutExhaustingTheStack) {
    // A million lists, each holding the next: far deeper than anything built through the calls.
    const std::size_t levels = 1000000;
    Bytes body;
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

// For each of three sources, a zero length and every proper prefix must be rejected. Then 3000
// rounds of one to four random bit flips must give either noErr or errAECorruptData, and any
// accepted input must flatten back to exactly the mutated bytes.
TEST(Flatten, EveryTruncationAndRandomBitFlipsAreHandled) {
    AEDescOwner event, list, text;
    makeRichEvent(event.get());
    // The big parameter would make every truncation slow to copy; a small event exercises the same paths.
    AEDeleteParam(event.get(), 'big ');
    AECreateList(nullptr, 0, false, list.initializeInto());
    AEPutDesc(list.get(), 0, event.get());
    AEPutPtr(list.get(), 0, typeChar, "tail", 4);
    AECreateDesc(typeUnicodeText, u"x", 2, text.initializeInto());

    // A fixed seed makes the same mutations happen on every run.
    std::mt19937 random(1234);
    for (const AEDesc* source : {event.get(), list.get(), text.get()}) {
        Bytes good = flatten(source);
        AEDescOwner none;
        EXPECT_EQ(AEUnflattenDescWithLength(good.data(), 0, none.get()), errAECorruptData);
        // Exact-size copies, so that the address sanitizer sees any read past the end.
        for (std::size_t length = 1; length < good.size(); ++length) {
            Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
            ASSERT_EQ(unflatten(truncated), errAECorruptData) << length;
        }
        for (int round = 0; round < 3000; ++round) {
            Bytes mutated = good;
            int flips = 1 + static_cast<int>(random() % 4);
            for (int f = 0; f < flips; ++f) {
                // Picks one bit of the whole buffer: bit 19 flips bit 3 of byte 2.
                std::size_t bit = random() % (mutated.size() * 8);
                mutated[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            }
            AEDescOwner out;
            OSErr status =
                AEUnflattenDescWithLength(mutated.data(), static_cast<Size>(mutated.size()), out.get());
            ASSERT_TRUE(status == noErr || status == errAECorruptData) << status;
            if (status == noErr) { // whatever was accepted is a usable descriptor
                EXPECT_EQ(flatten(out.get()), mutated);
            }
        }
    }
}

} // namespace
