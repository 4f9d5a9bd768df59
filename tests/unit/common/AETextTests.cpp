// AETextTests.cpp - descriptors to strings and back: byte-order marks, odd sizes, coercions, 'cfst'.
#include "CommonTestSupport.h"

#include <AEText.h>

#include <AE/AEDescOwner.h>

#include <gtest/gtest.h>

using namespace commontest;

namespace {

CFRetainPtr<CFStringRef> stringFromData(DescType type, const void* data, Size size) {
    // The descriptor is disposed of when `desc` goes out of scope. adoptCF takes over the string
    // that the call created.
    AEDescOwner desc;
    EXPECT_EQ(AECreateDesc(type, data, size, desc.initializeInto()), noErr);
    return adoptCF(CreateCFStringFromAEDesc(desc.get()));
}

TEST(AETextTest, UnicodeTextCases) {
    struct Case {
        const char* what;
        std::u16string data;
        size_t byteCount; // of data
        std::u16string expected;
    };
    const Case cases[] = {
        {"plain", u"Hello, wörld", 24, u"Hello, wörld"},
        {"host-order byte-order mark is dropped", u"\uFEFFabc", 8, u"abc"},
        {"swapped mark stays a character", u"\uFFFEabc", 8, u"\uFFFEabc"},
        {"only a mark", u"\uFEFF", 2, u""},
        {"one byte", u"a", 1, u""},
        {"five bytes: the odd byte is ignored", u"abc", 5, u"ab"},
        {"mark and an odd byte", u"\uFEFFab", 5, u"a"},
        {"no data", u"", 0, u""},
        {"surrogate pair", u"\U0001F600!", 6, u"\U0001F600!"},
    };
    // The byte count may cut the data short. For example, "abc" with 5 bytes keeps two whole
    // UTF-16 units, "ab". With a mark, 5 bytes keep the mark and "a", and the mark is then
    // dropped. A single byte gives an empty string, not null.
    for (const auto& c : cases) {
        auto string = stringFromData(typeUnicodeText, c.data.data(), static_cast<Size>(c.byteCount));
        ASSERT_TRUE(string) << c.what;
        EXPECT_EQ(utf16(string.get()), c.expected) << c.what;
    }
}

TEST(AETextTest, SystemEncodingText) {
    auto string = stringFromData(typeChar, "plain text", 10);
    ASSERT_TRUE(string);
    EXPECT_EQ(utf8(string.get()), "plain text");
    // Empty system-encoding text still gives a string, of length zero.
    string = stringFromData(typeChar, "", 0);
    ASSERT_TRUE(string);
    EXPECT_EQ(CFStringGetLength(string.get()), 0);
}

TEST(AETextTest, NullDescriptorsGiveNull) {
    // A null pointer, a typeNull descriptor and a text type without a data handle all give null
    // rather than an empty string.
    EXPECT_EQ(CreateCFStringFromAEDesc(nullptr), nullptr);
    AEDesc null = {typeNull, nullptr};
    EXPECT_EQ(CreateCFStringFromAEDesc(&null), nullptr);
    AEDesc textWithoutData = {typeUnicodeText, nullptr};
    EXPECT_EQ(CreateCFStringFromAEDesc(&textWithoutData), nullptr);
}

TEST(AETextTest, OtherTypesGoThroughCoercion) {
    SInt32 number = -42;
    // Types other than text are coerced first. For example, the integer -42 becomes "-42".
    auto string = stringFromData(typeSInt32, &number, sizeof number);
    ASSERT_TRUE(string) << "integers coerce to text";
    EXPECT_EQ(utf8(string.get()), "-42");

    const char* utf8Text = "caf\xc3\xa9";
    string = stringFromData(typeUTF8Text, utf8Text, 5);
    ASSERT_TRUE(string);
    EXPECT_EQ(utf16(string.get()), u"café");

    AEDescOwner list;
    ASSERT_EQ(AECreateList(nullptr, 0, false, list.initializeInto()), noErr);
    EXPECT_EQ(CreateCFStringFromAEDesc(list.get()), nullptr) << "a list coerces to no text";

    UInt8 bytes[4] = {1, 2, 3, 4};
    // A type with no coercion to text gives null, just as the empty list does.
    EXPECT_FALSE(stringFromData('abcd', bytes, sizeof bytes)) << "an unknown type has no coercion";
}

TEST(AETextTest, CFStringReferenceDescriptorYieldsTheString) {
    auto original = cfString("referenced");
    // The descriptor's data is the CFStringRef pointer itself, so the result equals the original
    // string.
    CFStringRef reference = original.get();
    auto string = stringFromData(typeCFStringRef, &reference, sizeof reference);
    ASSERT_TRUE(string);
    EXPECT_TRUE(CFEqual(string.get(), original.get()));
}

TEST(AETextTest, StringToDescriptorAndBack) {
    const std::u16string cases[] = {
        u"", u"x", u"Hello, wörld", u"\U0001F600 emoji", u"a\uFEFFb", u"\uFFFEswapped first"};
    for (const auto& text : cases) {
        auto string = cfString(text);
        AEDescOwner desc;
        ASSERT_EQ(CreateUniTextDescFromCFString(string.get(), desc.initializeInto()), noErr);
        EXPECT_EQ(desc.type(), DescType(typeUnicodeText));
        // Two bytes per UTF-16 unit. For example, "x" takes 2 bytes and the emoji counts as two
        // units. A U+FEFF in the middle and a leading U+FFFE both survive the round trip.
        EXPECT_EQ(AEGetDescDataSize(desc.get()), Size(text.size() * 2)) << "no byte-order mark is written";
        ASSERT_NE(desc.get()->dataHandle, nullptr) << "even the empty string has a data handle";
        auto back = adoptCF(CreateCFStringFromAEDesc(desc.get()));
        ASSERT_TRUE(back);
        EXPECT_EQ(utf16(back.get()), text);
    }

    auto withMark = cfString(std::u16string(u"\uFEFFlost"));
    AEDescOwner desc;
    ASSERT_EQ(CreateUniTextDescFromCFString(withMark.get(), desc.initializeInto()), noErr);
    auto back = adoptCF(CreateCFStringFromAEDesc(desc.get()));
    // A string that itself begins with U+FEFF does not round trip. It is written without a
    // separate mark, so reading it back drops that first character.
    EXPECT_EQ(utf16(back.get()), u"lost") << "a leading U+FEFF reads as a byte-order mark";
}

TEST(AETextTest, StringToDescriptorRejectsNullArguments) {
    AEDesc untouched = {'xxxx', nullptr};
    EXPECT_EQ(CreateUniTextDescFromCFString(nullptr, &untouched), paramErr);
    // On a null string the output descriptor is left as it was.
    EXPECT_EQ(untouched.descriptorType, DescType('xxxx'));
    EXPECT_EQ(CreateUniTextDescFromCFString(CFSTR("x"), nullptr), paramErr);
}

TEST(AETextTest, MutableStringsWithoutDirectCharacterAccess) {
    // A mutable string built from two appends, for which direct access to the characters may not
    // be available; the conversion must still copy it whole.
    CFRetainPtr<CFMutableStringRef> mutableString = adoptCF(CFStringCreateMutable(kCFAllocatorDefault, 0));
    CFStringAppendCString(mutableString.get(), "built ", kCFStringEncodingUTF8);
    CFStringAppendCString(mutableString.get(), "in pieces", kCFStringEncodingUTF8);
    AEDescOwner desc;
    ASSERT_EQ(CreateUniTextDescFromCFString(mutableString.get(), desc.initializeInto()), noErr);
    auto back = adoptCF(CreateCFStringFromAEDesc(desc.get()));
    EXPECT_EQ(utf8(back.get()), "built in pieces");
}

} // namespace
