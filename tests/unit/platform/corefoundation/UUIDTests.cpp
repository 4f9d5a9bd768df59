// UUIDTests.cpp - UUIDs: parsing good and malformed text, bytes, constants and random creation.
#include <CoreFoundation/CoreFoundation.h>

#include "corefoundation/CFInternal.h"

#include <gtest/gtest.h>

// Checks the text form, the byte layout, the interned constants and random creation of CFUUID. The
// test first parses a mixed-case string and checks its first and last bytes and its upper-case
// printed form. It then checks that the constant built from the same sixteen bytes is equal to the
// parsed UUID, and that asking for those bytes again returns the identical pointer. A second test
// expects each malformed string, and a null string, to give null. A third creates two random
// UUIDs, expects them to differ, and checks the version and variant bits.
TEST(CFUUID, ParsesAndPrintsTheTextForm) {
    auto uuid = adoptCF(CFUUIDCreateFromString(nullptr, CFSTR("2f6522e9-3E66-11D5-80A7-003065B300BC")));
    ASSERT_TRUE(uuid);
    CFUUIDBytes bytes = CFUUIDGetUUIDBytes(uuid.get());
    // Parsing ignores case: the lower-case "2f" at the start still yields byte0 0x2F.
    EXPECT_EQ(bytes.byte0, 0x2F);
    EXPECT_EQ(bytes.byte15, 0xBC);
    auto text = adoptCF(CFUUIDCreateString(nullptr, uuid.get()));
    // Printing always uses upper-case hex digits, so the round trip does not reproduce the input's
    // lower case.
    EXPECT_EQ(cf::utf8(text.get()), "2F6522E9-3E66-11D5-80A7-003065B300BC");

    CFUUIDRef constant = CFUUIDGetConstantUUIDWithBytes(nullptr, 0x2F, 0x65, 0x22, 0xE9, 0x3E, 0x66, 0x11,
                                                        0xD5, 0x80, 0xA7, 0x00, 0x30, 0x65, 0xB3, 0x00, 0xBC);
    EXPECT_TRUE(CFEqual(constant, uuid.get()));
    // Compares pointers, not contents: the same sixteen bytes must give back the very same
    // constant object.
    EXPECT_EQ(constant, CFUUIDGetConstantUUIDWithBytes(nullptr, 0x2F, 0x65, 0x22, 0xE9, 0x3E, 0x66, 0x11,
                                                       0xD5, 0x80, 0xA7, 0x00, 0x30, 0x65, 0xB3, 0x00, 0xBC));
    auto fromBytes = adoptCF(CFUUIDCreateFromUUIDBytes(nullptr, bytes));
    EXPECT_TRUE(CFEqual(fromBytes.get(), constant));
}

TEST(CFUUID, MalformedTextGivesNull) {
    const char* malformed[] = {
        "",
        "2F6522E9-3E66-11D5-80A7-003065B300B",   // one digit short
        "2F6522E9-3E66-11D5-80A7-003065B300BC0", // one digit long
        "2F6522E93E66-11D5-80A7-003065B300BC-",  // dash misplaced
        "2F6522E9-3E66-11D5-80A7-003065B300BG",  // not hex
        "{2F6522E9-3E66-11D5-80A7-003065B300BC}",
    };
    for (const char* text : malformed) {
        auto string = adoptCF(cf::createString(std::string_view(text)));
        // Each case must give null. The braced form is refused even though its sixteen hex digits
        // are valid.
        EXPECT_EQ(CFUUIDCreateFromString(nullptr, string.get()), nullptr) << text;
    }
    EXPECT_EQ(CFUUIDCreateFromString(nullptr, nullptr), nullptr);
}

TEST(CFUUID, RandomUUIDsAreVersion4AndDistinct) {
    auto first = adoptCF(CFUUIDCreate(nullptr));
    auto second = adoptCF(CFUUIDCreate(nullptr));
    EXPECT_FALSE(CFEqual(first.get(), second.get()));
    CFUUIDBytes bytes = CFUUIDGetUUIDBytes(first.get());
    // The high nibble of byte6 is the version: for example 0x4A >> 4 is 4. The top two bits of
    // byte8 are the variant, 10 in binary, which is 2.
    EXPECT_EQ(bytes.byte6 >> 4, 4);
    EXPECT_EQ(bytes.byte8 >> 6, 2);
}
