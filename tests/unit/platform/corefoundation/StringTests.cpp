// StringTests.cpp - strings: storage forms, encodings, comparison and search, formatting, mutation.
#include "corefoundation/CFInternal.h"

#include <CoreFoundation/CFStringUTF8.h>
#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Creates the string through cf::createString from UTF-8 text and adopts the returned reference.
// The tests use it to make strings with non-ASCII content.
CFRetainPtr<CFStringRef> utf8String(const char* text) {
    return adoptCF(cf::createString(std::string_view(text)));
}

// Measures first: the call with a null buffer only reports in used how many bytes the conversion
// needs, and the second call fills a buffer of exactly that size. Loss byte 0 makes a character
// the encoding cannot hold stop the conversion instead of being replaced. The external flag asks
// for the external-representation form.
std::string bytesOf(CFStringRef string, CFStringEncoding encoding, bool external = false) {
    CFIndex used = 0;
    CFIndex length = CFStringGetLength(string);
    CFStringGetBytes(string, CFRangeMake(0, length), encoding, 0, external, nullptr, 0, &used);
    std::string bytes(size_t(used), '\0');
    CFStringGetBytes(string, CFRangeMake(0, length), encoding, 0, external,
                     reinterpret_cast<UInt8*>(bytes.data()), used, &used);
    return bytes;
}

} // namespace

TEST(CFString, NonBMPCharactersTakeTwoCodeUnits) {
    auto string = utf8String("a\xF0\x9F\x98\x80z"); // a U+1F600 z
    ASSERT_TRUE(string);
    // U+1F600 lies beyond the BMP, so it is stored as a surrogate pair. 0x1F600 - 0x10000 =
    // 0xF600; the high unit is 0xD800 + (0xF600 >> 10) = 0xD83D and the low unit is 0xDC00 +
    // (0xF600 & 0x3FF) = 0xDE00. With a and z, the length is 4.
    EXPECT_EQ(CFStringGetLength(string.get()), 4);
    EXPECT_EQ(CFStringGetCharacterAtIndex(string.get(), 1), 0xD83D);
    EXPECT_EQ(CFStringGetCharacterAtIndex(string.get(), 2), 0xDE00);
    EXPECT_EQ(cf::utf8(string.get()), "a\xF0\x9F\x98\x80z");
    char buffer[16];
    EXPECT_TRUE(CFStringGetCString(string.get(), buffer, sizeof buffer, kCFStringEncodingUTF8));
    EXPECT_STREQ(buffer, "a\xF0\x9F\x98\x80z");
    EXPECT_FALSE(CFStringGetCString(string.get(), buffer, 5, kCFStringEncodingUTF8))
        << "buffer one byte short";
    // MacRoman has no code for U+1F600, so the conversion fails even though the buffer is large
    // enough.
    EXPECT_FALSE(CFStringGetCString(string.get(), buffer, sizeof buffer, kCFStringEncodingMacRoman));
}

TEST(CFString, DirectAccessFollowsTheStorage) {
    auto ascii = adoptCF(CFStringCreateWithCString(nullptr, "plain", kCFStringEncodingASCII));
    // ASCII input is kept as 8-bit bytes: a C string pointer is available directly, while the
    // UniChar pointer is null.
    EXPECT_STREQ(CFStringGetCStringPtr(ascii.get(), kCFStringEncodingUTF8), "plain");
    EXPECT_EQ(CFStringGetCharactersPtr(ascii.get()), nullptr);

    const UniChar units[] = {'h', 0xE9, 'l'};
    auto wide = adoptCF(CFStringCreateWithCharacters(nullptr, units, 3));
    // The é keeps this string in 16-bit units, so the reverse holds: there is no direct C string,
    // but there is a direct UniChar pointer.
    EXPECT_EQ(CFStringGetCStringPtr(wide.get(), kCFStringEncodingUTF8), nullptr);
    const UniChar* direct = CFStringGetCharactersPtr(wide.get());
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct[1], 0xE9);
    EXPECT_TRUE(CFEqual(wide.get(), utf8String("h\xC3\xA9l").get())) << "equal across storage forms";
    const UniChar plainUnits[] = {'p', 'l', 'a', 'i', 'n'};
    // Immutable ASCII text is kept compact whatever it was made from; changed text keeps 16-bit units.
    auto plainFromUnits = adoptCF(CFStringCreateWithCharacters(nullptr, plainUnits, 5));
    EXPECT_STREQ(CFStringGetCStringPtr(plainFromUnits.get(), kCFStringEncodingUTF8), "plain");
    auto plainWide = adoptCF(CFStringCreateMutable(nullptr, 0));
    CFStringAppendCharacters(plainWide.get(), plainUnits, 5);
    // The mutable string holds the same five ASCII units yet keeps 16-bit storage. Equality and
    // hashing must still agree with the 8-bit form, or equal strings would fall into different
    // buckets when used as dictionary keys.
    ASSERT_NE(CFStringGetCharactersPtr(plainWide.get()), nullptr);
    EXPECT_TRUE(CFEqual(ascii.get(), plainWide.get()));
    EXPECT_EQ(CFHash(ascii.get()), CFHash(plainWide.get()));
}

TEST(CFString, EncodingsRoundTrip) {
    auto text = utf8String("Caf\xC3\xA9 \xE2\x82\xAC"); // "Café €"
    struct Case {
        CFStringEncoding encoding;
        bool representable;
    } cases[] = {{kCFStringEncodingUTF8, true},          {kCFStringEncodingMacRoman, true},
                 {kCFStringEncodingWindowsLatin1, true}, {kCFStringEncodingISOLatin1, false},
                 {kCFStringEncodingASCII, false},        {kCFStringEncodingUTF16, true},
                 {kCFStringEncodingUTF16BE, true},       {kCFStringEncodingUTF16LE, true},
                 {kCFStringEncodingUTF32, true}};
    // Café € needs both é and €. MacRoman and Windows Latin-1 hold both, ISO Latin-1 lacks € and
    // ASCII lacks both, so those two cases must give null data because loss byte 0 forbids
    // substitution.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        auto data = adoptCF(CFStringCreateExternalRepresentation(nullptr, text.get(), c.encoding, 0));
        EXPECT_EQ(bool(data), c.representable);
        if (!data)
            continue;
        // For the UTF-16 and UTF-32 cases the external form starts with a byte order mark. Reading
        // it back with the same encoding consumes the mark, so the round trip still compares
        // equal.
        auto back = adoptCF(CFStringCreateFromExternalRepresentation(nullptr, data.get(), c.encoding));
        ASSERT_TRUE(back);
        EXPECT_TRUE(CFEqual(back.get(), text.get()));
    }
    // Each character takes a single byte here: é and € become 0x8E and 0xDB in MacRoman, and 0xE9
    // and 0x80 in Windows Latin-1.
    EXPECT_EQ(bytesOf(text.get(), kCFStringEncodingMacRoman), "Caf\x8E \xDB");
    EXPECT_EQ(bytesOf(text.get(), kCFStringEncodingWindowsLatin1), "Caf\xE9 \x80");
}

TEST(CFString, InvalidBytesGiveNull) {
    struct Case {
        std::string bytes;
        CFStringEncoding encoding;
    } cases[] = {
        {"\xC3", kCFStringEncodingUTF8},             // truncated sequence
        {"\xC0\xAF", kCFStringEncodingUTF8},         // overlong "/"
        {"\xED\xA0\x80", kCFStringEncodingUTF8},     // encoded surrogate
        {"\xF4\x90\x80\x80", kCFStringEncodingUTF8}, // above U+10FFFF
        {"caf\xE9", kCFStringEncodingASCII},
        {"\x81", kCFStringEncodingWindowsLatin1}, // unassigned
        {"abc", kCFStringEncodingUTF16},          // odd length
        {std::string("\0\0\x11\0", 4), kCFStringEncodingUTF32LE},
    };
    // Each case must give null rather than a string with replacement characters. The result is
    // compared without a release because nothing was created.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(c.bytes.data()),
                                          CFIndex(c.bytes.size()), c.encoding, false),
                  nullptr);
    }
    EXPECT_EQ(CFStringCreateWithCString(nullptr, "ok", 0x7777), nullptr) << "unknown encoding";
}

TEST(CFString, ByteOrderMarksPickTheOrder) {
    const UInt8 bigEndian[] = {0xFE, 0xFF, 0x00, 'h', 0x00, 'i'};
    const UInt8 littleEndian[] = {0xFF, 0xFE, 'h', 0x00, 'i', 0x00};
    const UInt8 noMarkHost[] = {'h', 0x00, 'i', 0x00};
    // With external set and plain UTF-16, a leading FE FF or FF FE selects big- or little-endian
    // order and is dropped. With no mark the host order is used; the third input is written
    // little-endian, so it reads as hi on a little-endian host.
    for (auto [bytes, size] :
         {std::pair{bigEndian, sizeof bigEndian}, std::pair{littleEndian, sizeof littleEndian},
          std::pair{noMarkHost, sizeof noMarkHost}}) {
        auto string =
            adoptCF(CFStringCreateWithBytes(nullptr, bytes, CFIndex(size), kCFStringEncodingUTF16, true));
        ASSERT_TRUE(string);
        EXPECT_TRUE(CFEqual(string.get(), CFSTR("hi")));
    }
    // The explicit-order encodings keep a leading U+FEFF as a character.
    auto kept = adoptCF(
        CFStringCreateWithBytes(nullptr, bigEndian, sizeof bigEndian, kCFStringEncodingUTF16BE, true));
    // UTF-16BE fixes the order, so FE FF is not taken as a mark. It becomes U+FEFF followed by h
    // and i, three units in all.
    EXPECT_EQ(CFStringGetLength(kept.get()), 3);
    const UInt8 utf8Marked[] = {0xEF, 0xBB, 0xBF, 'o', 'k'};
    auto external = adoptCF(CFStringCreateWithBytes(nullptr, utf8Marked, 5, kCFStringEncodingUTF8, true));
    EXPECT_TRUE(CFEqual(external.get(), CFSTR("ok")));
    // The UTF-8 mark EF BB BF is stripped only when the bytes are flagged as external. Otherwise
    // it stays as one character, which makes ok three units long.
    auto internal = adoptCF(CFStringCreateWithBytes(nullptr, utf8Marked, 5, kCFStringEncodingUTF8, false));
    EXPECT_EQ(CFStringGetLength(internal.get()), 3);
}

TEST(CFString, CompareExactAndCaseInsensitive) {
    struct Case {
        const char* a;
        const char* b;
        CFStringCompareFlags flags;
        CFComparisonResult expected;
    } cases[] = {
        {"Plugin", "plugin", 0, kCFCompareLessThan},
        {"Plugin", "plugin", kCFCompareCaseInsensitive, kCFCompareEqualTo},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", kCFCompareCaseInsensitive, kCFCompareEqualTo}, // Été / éTÉ
        {"\xCE\xA3", "\xCF\x82", kCFCompareCaseInsensitive, kCFCompareEqualTo},                   // Σ / ς
        {"abc", "abcd", 0, kCFCompareLessThan},
        {"b", "abcd", 0, kCFCompareGreaterThan},
        {"file9", "file10", 0, kCFCompareGreaterThan},
        {"file9", "file10", kCFCompareNumerically, kCFCompareLessThan},
        {"file010", "file10", kCFCompareNumerically, kCFCompareEqualTo},
        {"x\xF0\x9F\x98\x80", "x\xF0\x9F\x98\x80", 0, kCFCompareEqualTo},
        {"caf\xC3\xA9", "cafe", 0, kCFCompareGreaterThan}, // 8-bit storage against 16-bit
        {"cafe", "caf\xC3\xA9", 0, kCFCompareLessThan},
        {"", "", 0, kCFCompareEqualTo},
        {"", "a", 0, kCFCompareLessThan},
    };
    // Exact comparison orders by UTF-16 code unit. P (0x50) sorts before p (0x70), 9 sorts after 1
    // in file9 against file10, and é (0xE9) sorts after e (0x65) whatever storage form each side
    // has. Case folding also maps Σ and the final sigma ς together. kCFCompareNumerically compares
    // digit runs by value, so 9 < 10 and 010 equals 10.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(CFStringCompare(utf8String(c.a).get(), utf8String(c.b).get(), c.flags), c.expected);
    }
    // Only the range of the first string takes part; the second is compared whole.
    CFStringRef named = CFSTR("Quillpick for Mousepad");
    // In Quillpick for Mousepad, characters 14 to 21 are Mousepad. CFRangeMake(14, 5) covers only
    // Mouse, a proper prefix of the second string, so the result is less than.
    EXPECT_EQ(CFStringCompareWithOptions(named, CFSTR("Mousepad"), CFRangeMake(14, 8), 0), kCFCompareEqualTo);
    EXPECT_EQ(CFStringCompareWithOptions(named, CFSTR("Mousepad"), CFRangeMake(14, 5), 0),
              kCFCompareLessThan);
    EXPECT_EQ(
        CFStringCompareWithOptions(named, CFSTR("mousepad"), CFRangeMake(14, 8), kCFCompareCaseInsensitive),
        kCFCompareEqualTo);
}

TEST(CFString, FindWithOptions) {
    CFStringRef text = CFSTR("one Two one two");
    // In one Two one two, the words start at 0, 4, 8 and 12. Case-sensitive two only matches at
    // 12, case-insensitive search finds Two at 4 first, and backwards search returns the last one,
    // at 8.
    CFRange found = CFStringFind(text, CFSTR("two"), 0);
    EXPECT_EQ(found.location, 12);
    found = CFStringFind(text, CFSTR("two"), kCFCompareCaseInsensitive);
    EXPECT_EQ(found.location, 4);
    found = CFStringFind(text, CFSTR("one"), kCFCompareBackwards);
    EXPECT_EQ(found.location, 8);
    // Anchored alone ties the match to the start, where one sits. Adding backwards ties it to the
    // end instead, where two matches at 12 once case is ignored.
    EXPECT_EQ(CFStringFind(text, CFSTR("Two"), kCFCompareAnchored).location, kCFNotFound);
    EXPECT_EQ(
        CFStringFind(text, CFSTR("TWO"), kCFCompareAnchored | kCFCompareBackwards | kCFCompareCaseInsensitive)
            .location,
        12);
    // An empty search string is never found.
    EXPECT_EQ(CFStringFind(text, CFSTR(""), 0).location, kCFNotFound);
    CFRange result;
    // Range (1, 6) is ne Two, which holds no complete one, so the search fails without looking
    // outside the range.
    EXPECT_FALSE(CFStringFindWithOptions(text, CFSTR("one"), CFRangeMake(1, 6), 0, &result));
    // Location 10 plus length 20 runs past the 15 characters, so the call reports failure instead
    // of clamping the range.
    EXPECT_FALSE(CFStringFindWithOptions(text, CFSTR("one"), CFRangeMake(10, 20), 0, &result))
        << "range too long";
    EXPECT_TRUE(CFStringHasPrefix(text, CFSTR("one ")));
    EXPECT_TRUE(CFStringHasSuffix(text, CFSTR(" two")));
    EXPECT_FALSE(CFStringHasSuffix(CFSTR("a"), CFSTR("ba")));
}

TEST(CFString, FormatWithObjects) {
    int three = 3;
    auto number = adoptCF(CFNumberCreate(nullptr, kCFNumberIntType, &three));
    auto formatted =
        adoptCF(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@ has %@ items, %d%% %s %5.2f [%-4@]"),
                                         CFSTR("list"), number.get(), 50, "done", 2.5, CFSTR("ab")));
    // %@ prints the object's description, so the CFNumber gives 3. %5.2f pads 2.50 to five
    // characters, leaving two spaces after done, and %-4@ left-justifies ab in a width of four,
    // leaving two spaces before the closing bracket.
    EXPECT_EQ(cf::utf8(formatted.get()), "list has 3 items, 50% done  2.50 [ab  ]");

    auto wide = utf8String("\xE2\x82\xAC\xF0\x9F\x98\x80");
    auto withUnicode =
        adoptCF(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("<%@> %ld %llu %x %C"), wide.get(), -7L,
                                         18446744073709551615ull, 255u, 0x263A));
    EXPECT_EQ(cf::utf8(withUnicode.get()),
              "<\xE2\x82\xAC\xF0\x9F\x98\x80> -7 18446744073709551615 ff \xE2\x98\xBA");

    auto nullObject = adoptCF(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@"), nullptr));
    // A null object for %@ prints (null) instead of failing.
    EXPECT_EQ(cf::utf8(nullObject.get()), "(null)");
    // A trailing lone % is an incomplete specifier, so the whole format is refused with null.
    EXPECT_EQ(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("bad %")), nullptr);

    auto mutableString = adoptCF(CFStringCreateMutableCopy(nullptr, 0, CFSTR("Port ")));
    // The formatted text is appended after the existing contents, Port followed by a space.
    CFStringAppendFormat(mutableString.get(), nullptr, CFSTR("%@-%u_%u"), CFSTR("Name"), 1u, 2u);
    EXPECT_EQ(cf::utf8(mutableString.get()), "Port Name-1_2");
}

// Integers written as printf writes them, at the edges of each length, with and without flags.
TEST(CFString, FormatIntegersAsPrintfDoes) {
    // Each value goes through both CFStringCreateWithFormat and snprintf with the same format, and
    // the two texts must be identical.
    auto formatted = [](CFStringRef format, auto value) {
        return cf::utf8(adoptCF(CFStringCreateWithFormat(nullptr, nullptr, format, value)).get());
    };
    auto printed = [](const char* format, auto value) {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        return std::string(text);
    };
    for (int value : {INT_MIN, -1, 0, 7, INT_MAX}) {
        EXPECT_EQ(formatted(CFSTR("%d"), value), printed("%d", value));
        EXPECT_EQ(formatted(CFSTR("%i"), value), printed("%i", value));
        EXPECT_EQ(formatted(CFSTR("%+5d"), value), printed("%+5d", value));
        // %hhd narrows the int to signed char before printing: INT_MAX gives -1, INT_MIN gives 0,
        // and 7 stays 7.
        EXPECT_EQ(formatted(CFSTR("%hhd"), value), printed("%hhd", value));
    }
    for (unsigned value : {0u, 10u, 255u, UINT_MAX}) {
        EXPECT_EQ(formatted(CFSTR("%u"), value), printed("%u", value));
        EXPECT_EQ(formatted(CFSTR("%x"), value), printed("%x", value));
        EXPECT_EQ(formatted(CFSTR("%X"), value), printed("%X", value));
        EXPECT_EQ(formatted(CFSTR("%o"), value), printed("%o", value));
        // Alternate form with zero padding: 10 prints as 0x000a, with the prefix counting toward
        // the width of 6, while 0 prints as 000000 because printf omits 0x for zero.
        EXPECT_EQ(formatted(CFSTR("%#06x"), value), printed("%#06x", value));
    }
    for (long value : {LONG_MIN, -1L, LONG_MAX}) {
        EXPECT_EQ(formatted(CFSTR("%ld"), value), printed("%ld", value));
        // The cast makes %lX receive the unsigned long it expects, so both sides print the same
        // bit pattern.
        EXPECT_EQ(formatted(CFSTR("%lX"), static_cast<unsigned long>(value)),
                  printed("%lX", static_cast<unsigned long>(value)));
    }
}

TEST(CFString, MutationsAndTheirBounds) {
    auto string = adoptCF(CFStringCreateMutable(nullptr, 0));
    CFStringAppend(string.get(), CFSTR("hello"));
    CFStringAppendCString(string.get(), " w\xC3\xB6rld", kCFStringEncodingUTF8);
    const UniChar bang[] = {'!'};
    CFStringAppendCharacters(string.get(), bang, 1);
    CFStringInsert(string.get(), 0, CFSTR(">> "));
    EXPECT_EQ(cf::utf8(string.get()), ">> hello w\xC3\xB6rld!");
    // Deleting the first three characters drops the >> and the space after it. Replacing (0, 5)
    // then swaps hello for bye, leaving bye wörld!, which is ten UTF-16 units.
    CFStringDelete(string.get(), CFRangeMake(0, 3));
    CFStringReplace(string.get(), CFRangeMake(0, 5), CFSTR("bye"));
    EXPECT_EQ(cf::utf8(string.get()), "bye w\xC3\xB6rld!");
    // Out-of-range edits are refused: deleting (5, 100) and inserting at 99 both leave the ten
    // units untouched.
    CFStringDelete(string.get(), CFRangeMake(5, 100)); // out of range: logged, no change
    CFStringInsert(string.get(), 99, CFSTR("x"));
    EXPECT_EQ(CFStringGetLength(string.get()), 10);
    // Appending the string to itself doubles its length to 20, so the source must be read as it
    // was before the append.
    CFStringAppend(string.get(), string.get());
    EXPECT_EQ(CFStringGetLength(string.get()), 20);
    CFStringReplaceAll(string.get(), CFSTR("a-b-a"));
    // Searching within (0, 5), the whole of a-b-a, finds two matches for a; the returned count is
    // the number replaced.
    EXPECT_EQ(CFStringFindAndReplace(string.get(), CFSTR("a"), CFSTR("xyz"), CFRangeMake(0, 5), 0), 2);
    EXPECT_EQ(cf::utf8(string.get()), "xyz-b-xyz");

    // A CFSTR constant is immutable. The cast only satisfies the parameter type, and the append is
    // refused, so the constant keeps its eight characters.
    CFStringAppend(const_cast<CFMutableStringRef>(CFSTR("constant")), CFSTR("x")); // immutable: refused
    EXPECT_EQ(CFStringGetLength(CFSTR("constant")), 8);
    // Index 3 is one past the end of abc, and the call returns 0 for it.
    EXPECT_EQ(CFStringGetCharacterAtIndex(CFSTR("abc"), 3), 0);
}

TEST(CFString, CaseMappingAndTrimming) {
    auto string = adoptCF(cf::createMutableString("  \xC3\xA9t\xC3\xA9 DON'T stop\t\n"));
    // Trimming removes the two leading spaces and the trailing tab and newline, but not the inner
    // spaces.
    CFStringTrimWhitespace(string.get());
    EXPECT_EQ(cf::utf8(string.get()), "\xC3\xA9t\xC3\xA9 DON'T stop");
    CFStringUppercase(string.get(), nullptr);
    EXPECT_EQ(cf::utf8(string.get()), "\xC3\x89T\xC3\x89 DON'T STOP");
    // Capitalizing makes each word's first letter upper case and the rest lower case. The
    // apostrophe does not start a new word, so DON'T becomes Don't.
    CFStringCapitalize(string.get(), nullptr);
    EXPECT_EQ(cf::utf8(string.get()), "\xC3\x89t\xC3\xA9 Don't Stop");
    CFStringLowercase(string.get(), nullptr);
    EXPECT_EQ(cf::utf8(string.get()), "\xC3\xA9t\xC3\xA9 don't stop");

    auto dotted = adoptCF(cf::createMutableString("..a.b.."));
    // Only leading and trailing copies of the trim string are removed; the inner dot stays.
    CFStringTrim(dotted.get(), CFSTR("."));
    EXPECT_EQ(cf::utf8(dotted.get()), "a.b");
}

TEST(CFString, SeparateCombineAndIntValue) {
    auto parts = adoptCF(CFStringCreateArrayBySeparatingStrings(nullptr, CFSTR("/a//b/"), CFSTR("/")));
    // Separating /a//b/ at each slash gives empty, a, empty, b, empty. Leading, doubled and
    // trailing separators each yield an empty part, which lets combining restore the exact text.
    ASSERT_EQ(CFArrayGetCount(parts.get()), 5);
    EXPECT_TRUE(CFEqual(CFArrayGetValueAtIndex(parts.get(), 1), CFSTR("a")));
    EXPECT_TRUE(CFEqual(CFArrayGetValueAtIndex(parts.get(), 2), CFSTR("")));
    auto joined = adoptCF(CFStringCreateByCombiningStrings(nullptr, parts.get(), CFSTR("/")));
    EXPECT_TRUE(CFEqual(joined.get(), CFSTR("/a//b/")));

    struct Case {
        const char* text;
        SInt32 value;
    } cases[] = {{"42", 42}, {"  -17abc", -17}, {"+8", 8}, {"abc", 0}, {"", 0}, {"99999999999", 2147483647}};
    // Parsing skips leading whitespace, accepts a sign and stops at the first non-digit. It gives
    // 0 when no digits come first and clamps 99999999999 to the largest SInt32.
    for (const Case& c : cases)
        EXPECT_EQ(CFStringGetIntValue(utf8String(c.text).get()), c.value) << c.text;
}

TEST(CFString, SubstringsAndCopies) {
    auto text = utf8String("x\xF0\x9F\x98\x80y");
    auto middle = adoptCF(CFStringCreateWithSubstring(nullptr, text.get(), CFRangeMake(1, 2)));
    // Units 1 and 2 form the surrogate pair, so this substring is exactly the non-BMP character.
    // Range (3, 2) reaches past the four units and gives null.
    EXPECT_EQ(cf::utf8(middle.get()), "\xF0\x9F\x98\x80");
    EXPECT_EQ(CFStringCreateWithSubstring(nullptr, text.get(), CFRangeMake(3, 2)), nullptr);

    auto copy = adoptCF(CFStringCreateCopy(nullptr, text.get()));
    EXPECT_EQ(copy.get(), text.get()) << "an immutable string is shared, not duplicated";
    auto mutableCopy = adoptCF(CFStringCreateMutableCopy(nullptr, 0, text.get()));
    auto frozen = adoptCF(CFStringCreateCopy(nullptr, mutableCopy.get()));
    // Copying a mutable string must make a distinct object. The append after it shows that the
    // copy kept the old contents.
    EXPECT_NE(frozen.get(), static_cast<CFStringRef>(mutableCopy.get()));
    CFStringAppend(mutableCopy.get(), CFSTR("!"));
    EXPECT_TRUE(CFEqual(frozen.get(), text.get()));
}

TEST(CFString, ToUTF8KeepsEveryCharacter) {
    const UniChar withNul[] = {'a', 0, 'b'};
    const UniChar loneSurrogate[] = {'a', 0xD83D, 'b'};
    struct Case {
        const char* what;
        CFRetainPtr<CFStringRef> string;
        std::string expected;
    } cases[] = {
        {"plain text", utf8String("hello"), "hello"},
        {"accents and a character beyond the BMP", utf8String("caf\xC3\xA9 \xF0\x9F\x98\x80"),
         "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"a NUL inside", adoptCF(CFStringCreateWithCharacters(nullptr, withNul, 3)), std::string("a\0b", 3)},
        {"empty", utf8String(""), ""},
        {"an unpaired surrogate ends the text",
         adoptCF(CFStringCreateWithCharacters(nullptr, loneSurrogate, 3)), "a"},
    };
    // The cases show that an inner NUL is kept, an empty string gives empty text, and conversion
    // ends at an unpaired surrogate, keeping only the text before it.
    for (const auto& c : cases)
        EXPECT_EQ(CFStringToUTF8(c.string.get()), c.expected) << c.what;
    // A null string gives an empty result.
    EXPECT_EQ(CFStringToUTF8(nullptr), "");
}
