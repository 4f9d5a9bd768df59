// CoercionTests.cpp - every row of the coercion table, its failures, and the structural coercions.
#include "DescTestSupport.h"

#include "TempHome.h"

#include <AE/AEDescOwner.h>
#include <Carbon/Aliases.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

using namespace aetest;

namespace {

// One row of the coercion table. `what` labels failures in the output, and `input` holds the raw
// bytes of type `from`. `status` is the expected result of coercing to `to`, and `expected` is
// compared only when that status is noErr.
struct CoercionCase {
    const char* what;
    DescType from;
    Bytes input;
    DescType to;
    OSErr status;
    Bytes expected; // checked when status is noErr
};

class DataCoercion : public testing::TestWithParam<CoercionCase> {};

// ASSERT on the status ends the case before any data checks when the status is wrong. A failed
// coercion must leave the result without data. A successful one is then repeated through
// AECreateDesc and AECoerceDesc, so the pointer and descriptor entry points must agree byte for
// byte.
TEST_P(DataCoercion, GivesTheExpectedDataOrStatus) {
    const CoercionCase& c = GetParam();
    AEDescOwner result;
    OSErr status =
        AECoercePtr(c.from, c.input.data(), static_cast<Size>(c.input.size()), c.to, result.initializeInto());
    ASSERT_EQ(status, c.status) << c.what;
    if (status != noErr) {
        EXPECT_FALSE(result.hasData());
        return;
    }
    EXPECT_EQ(result.type(), c.to);
    EXPECT_EQ(dataOf(result.get()), c.expected) << c.what;

    // The descriptor form gives the same.
    AEDescOwner source, viaDesc;
    ASSERT_EQ(
        AECreateDesc(c.from, c.input.data(), static_cast<Size>(c.input.size()), source.initializeInto()),
        noErr);
    ASSERT_EQ(AECoerceDesc(source.get(), c.to, viaDesc.initializeInto()), noErr);
    EXPECT_EQ(dataOf(viaDesc.get()), c.expected);
}

// Empty bytes serve two purposes. They are the expected data for failing rows, and the input for
// types that carry no data, such as typeTrue, typeFalse and typeNull.
const Bytes kNone;
// The byte order mark, and the same value with its bytes swapped. Rows 401 and 402 expect the
// first to be dropped and the second to be kept.
const char16_t kBOM = 0xFEFF;
const char16_t kSwappedBOM = 0xFFFE;

INSTANTIATE_TEST_SUITE_P(
    Numbers, DataCoercion,
    testing::Values(
        CoercionCase{"shor widens", typeSInt16, bytesOf<SInt16>(-5), typeSInt32, noErr, bytesOf<SInt32>(-5)},
        CoercionCase{"long to shor fits", typeSInt32, bytesOf<SInt32>(-32768), typeSInt16, noErr,
                     bytesOf<SInt16>(-32768)},
        CoercionCase{"long to shor overflows", typeSInt32, bytesOf<SInt32>(70000), typeSInt16,
                     errAECoercionFail, kNone},
        CoercionCase{"negative to magn", typeSInt32, bytesOf<SInt32>(-1), typeUInt32, errAECoercionFail,
                     kNone},
        CoercionCase{"magn max to long", typeUInt32, bytesOf<UInt32>(0xFFFFFFFF), typeSInt32,
                     errAECoercionFail, kNone},
        CoercionCase{"magn max to comp", typeUInt32, bytesOf<UInt32>(0xFFFFFFFF), typeSInt64, noErr,
                     bytesOf<SInt64>(0xFFFFFFFFLL)},
        CoercionCase{"comp min to doub", typeSInt64, bytesOf<SInt64>(std::numeric_limits<SInt64>::min()),
                     typeIEEE64BitFloat, noErr, bytesOf<double>(-9223372036854775808.0)},
        CoercionCase{"comp to long overflows", typeSInt64, bytesOf<SInt64>(1LL << 40), typeSInt32,
                     errAECoercionFail, kNone},
        CoercionCase{"doub rounds half to even", typeIEEE64BitFloat, bytesOf<double>(2.5), typeSInt32, noErr,
                     bytesOf<SInt32>(2)},
        CoercionCase{"doub rounds to nearest", typeIEEE64BitFloat, bytesOf<double>(-3.7), typeSInt16, noErr,
                     bytesOf<SInt16>(-4)},
        CoercionCase{"doub NaN to long", typeIEEE64BitFloat, bytesOf<double>(std::nan("")), typeSInt32,
                     errAECoercionFail, kNone},
        CoercionCase{"doub too big for long", typeIEEE64BitFloat, bytesOf<double>(3e9), typeSInt32,
                     errAECoercionFail, kNone},
        CoercionCase{"doub too big for sing", typeIEEE64BitFloat, bytesOf<double>(1e300), typeIEEE32BitFloat,
                     errAECoercionFail, kNone},
        CoercionCase{"sing to doub", typeIEEE32BitFloat, bytesOf<float>(1.5f), typeIEEE64BitFloat, noErr,
                     bytesOf<double>(1.5)},
        CoercionCase{"long to sing", typeSInt32, bytesOf<SInt32>(7), typeIEEE32BitFloat, noErr,
                     bytesOf<float>(7.0f)},
        CoercionCase{"wrong size data", typeSInt32, Bytes{1, 2}, typeSInt16, errAECoercionFail, kNone},
        CoercionCase{"long to TEXT", typeSInt32, bytesOf<SInt32>(-42), typeChar, noErr, utf8("-42")},
        CoercionCase{"comp to utf8", typeSInt64, bytesOf<SInt64>(1LL << 40), typeUTF8Text, noErr,
                     utf8("1099511627776")},
        CoercionCase{"doub to utxt", typeIEEE64BitFloat, bytesOf<double>(1.5), typeUnicodeText, noErr,
                     utf16(u"1.5")},
        CoercionCase{"sing shortest text", typeIEEE32BitFloat, bytesOf<float>(0.1f), typeChar, noErr,
                     utf8("0.1")}));

// Surrounding spaces are accepted, and "1e3" gives the integer 1000. A leading plus sign is
// allowed. Trailing characters, an empty string, values out of range such as 70000 for SInt16 or
// -1 for UInt32, and "inf" must all fail rather than clamp or wrap.
INSTANTIATE_TEST_SUITE_P(
    TextToNumbers, DataCoercion,
    testing::Values(
        CoercionCase{"TEXT with spaces", typeChar, utf8(" 12 "), typeSInt32, noErr, bytesOf<SInt32>(12)},
        CoercionCase{"utxt negative", typeUnicodeText, utf16(u"-7"), typeSInt16, noErr, bytesOf<SInt16>(-7)},
        CoercionCase{"utf8 fraction", typeUTF8Text, utf8("1.25"), typeIEEE64BitFloat, noErr,
                     bytesOf<double>(1.25)},
        CoercionCase{"exponent to long", typeChar, utf8("1e3"), typeSInt32, noErr, bytesOf<SInt32>(1000)},
        CoercionCase{"plus sign", typeChar, utf8("+5"), typeUInt32, noErr, bytesOf<UInt32>(5)},
        CoercionCase{"trailing junk", typeUnicodeText, utf16(u"12x"), typeSInt32, errAECoercionFail, kNone},
        CoercionCase{"empty", typeChar, utf8(""), typeSInt32, errAECoercionFail, kNone},
        CoercionCase{"out of range", typeChar, utf8("70000"), typeSInt16, errAECoercionFail, kNone},
        CoercionCase{"negative to magn", typeChar, utf8("-1"), typeUInt32, errAECoercionFail, kNone},
        CoercionCase{"infinity refused", typeChar, utf8("inf"), typeIEEE64BitFloat, errAECoercionFail,
                     kNone}));

// Booleans print as "true" or "false". typeTrue and typeFalse carry no bytes. "TRUE" parses, but
// "yes" does not. A boolean must be exactly one byte, and boolean to SInt32 has no table row, so
// it fails.
INSTANTIATE_TEST_SUITE_P(
    Booleans, DataCoercion,
    testing::Values(
        CoercionCase{"bool to TEXT", typeBoolean, Bytes{1}, typeChar, noErr, utf8("true")},
        CoercionCase{"fals to bool", typeFalse, kNone, typeBoolean, noErr, Bytes{0}},
        CoercionCase{"true to utxt", typeTrue, kNone, typeUnicodeText, noErr, utf16(u"true")},
        CoercionCase{"bool zero to utf8", typeBoolean, Bytes{0}, typeUTF8Text, noErr, utf8("false")},
        CoercionCase{"TEXT to bool", typeChar, utf8("TRUE"), typeBoolean, noErr, Bytes{1}},
        CoercionCase{"TEXT not a boolean", typeChar, utf8("yes"), typeBoolean, errAECoercionFail, kNone},
        CoercionCase{"bool of two bytes", typeBoolean, Bytes{1, 0}, typeChar, errAECoercionFail, kNone},
        CoercionCase{"bool to long is no row", typeBoolean, Bytes{1}, typeSInt32, errAECoercionFail, kNone}));

// The UTF-8 bytes C3 A9 become the single code unit U+00E9. A code point above U+FFFF needs a
// surrogate pair in UTF-16 and four bytes in UTF-8. In the 3-byte input only one full code unit
// exists, so the odd byte is dropped. A lone high surrogate fails. C3 28 fails because 28 is not a
// continuation byte, and C0 AF fails as an overlong form. Without a BOM, ut16 data is read
// big-endian. Empty text coerces to empty text.
INSTANTIATE_TEST_SUITE_P(
    Text, DataCoercion,
    testing::Values(
        CoercionCase{"TEXT to utxt", typeChar, utf8("h\xC3\xA9"), typeUnicodeText, noErr, utf16(u"h\u00E9")},
        CoercionCase{"utxt BOM dropped", typeUnicodeText, utf16(std::u16string(1, kBOM) + u"ab"), typeChar,
                     noErr, utf8("ab")},
        CoercionCase{"utxt swapped BOM kept", typeUnicodeText, utf16(std::u16string(1, kSwappedBOM) + u"a"),
                     typeUTF8Text, noErr,
                     utf8("\xEF\xBF\xBE"
                          "a")},
        CoercionCase{"utxt surrogate pair", typeUnicodeText, utf16(u"\U0001F600"), typeUTF8Text, noErr,
                     utf8("\xF0\x9F\x98\x80")},
        CoercionCase{"utxt odd last byte ignored", typeUnicodeText, Bytes{'a', 0, 'b'}, typeChar, noErr,
                     utf8("a")},
        CoercionCase{"utxt lone surrogate", typeUnicodeText, utf16(std::u16string(1, char16_t(0xD800))),
                     typeChar, errAECoercionFail, kNone},
        CoercionCase{"TEXT invalid UTF-8", typeChar, Bytes{0xC3, 0x28}, typeUnicodeText, errAECoercionFail,
                     kNone},
        CoercionCase{"TEXT overlong UTF-8", typeChar, Bytes{0xC0, 0xAF}, typeUTF8Text, errAECoercionFail,
                     kNone},
        CoercionCase{"utf8 to TEXT", typeUTF8Text, utf8("x"), typeChar, noErr, utf8("x")},
        CoercionCase{"utf8 to ut16 with BOM", typeUTF8Text, utf8("a"), typeUTF16ExternalRepresentation, noErr,
                     utf16(std::u16string(1, kBOM) + u"a")},
        CoercionCase{"ut16 big-endian without BOM", typeUTF16ExternalRepresentation, Bytes{0, 'h', 0, 'i'},
                     typeChar, noErr, utf8("hi")},
        CoercionCase{"empty utxt to TEXT", typeUnicodeText, kNone, typeChar, noErr, kNone}));

// Type and enumeration codes print as their four characters, but a keyword does not, and a 2-byte
// code fails. Text cannot become a type. A coercion to the same type copies the bytes unchanged,
// even for a process serial number that could not otherwise be converted.
INSTANTIATE_TEST_SUITE_P(
    CodesAndFailures, DataCoercion,
    testing::Values(
        CoercionCase{"type to TEXT", typeType, bytesOf<OSType>('abcd'), typeChar, noErr, utf8("abcd")},
        CoercionCase{"enum to utxt", typeEnumerated, bytesOf<OSType>('indx'), typeUnicodeText, noErr,
                     utf16(u"indx")},
        CoercionCase{"type of 2 bytes", typeType, Bytes{1, 2}, typeChar, errAECoercionFail, kNone},
        CoercionCase{"TEXT to type is no row", typeChar, utf8("abcd"), typeType, errAECoercionFail, kNone},
        CoercionCase{"long to alis", typeSInt32, bytesOf<SInt32>(1), typeAlias, errAECoercionFail, kNone},
        CoercionCase{"psn to TEXT", typeProcessSerialNumber, Bytes(8, 0), typeChar, errAECoercionFail, kNone},
        CoercionCase{"keyw to TEXT", typeKeyword, bytesOf<OSType>('pnam'), typeChar, errAECoercionFail,
                     kNone},
        CoercionCase{"same type copies", typeProcessSerialNumber, Bytes{1, 2, 3}, typeProcessSerialNumber,
                     noErr, Bytes{1, 2, 3}},
        CoercionCase{"null to TEXT", typeNull, kNone, typeChar, errAECoercionFail, kNone}));

// `null` is never filled, so it stays a null descriptor. Coercing to typeWildCard keeps the
// original type, typeChar, and copies the data.
TEST(StructuralCoercion, WildcardDuplicatesAndNullCopiesAsNull) {
    AEDescOwner text, copy, null, nullCopy;
    AECreateDesc(typeChar, "a", 1, text.initializeInto());
    ASSERT_EQ(AECoerceDesc(text.get(), typeWildCard, copy.initializeInto()), noErr);
    EXPECT_EQ(copy.type(), typeChar);
    EXPECT_EQ(textOf(copy.get()), "a");
    ASSERT_EQ(AECoerceDesc(null.get(), typeNull, nullCopy.initializeInto()), noErr);
    EXPECT_FALSE(nullCopy.hasData());
}

// A single value becomes a one-item list, and a null descriptor becomes an empty list. A list
// asked for as text fails; its one item is not coerced in its place.
TEST(StructuralCoercion, AnyDescriptorBecomesAOneItemListButListsAreNotCoercedItemwise) {
    AEDescOwner number, list, asText, empty, null;
    SInt32 v = 9;
    AECreateDesc(typeSInt32, &v, 4, number.initializeInto());
    ASSERT_EQ(AECoerceDesc(number.get(), typeAEList, list.initializeInto()), noErr);
    long count = 0;
    ASSERT_EQ(AECountItems(list.get(), &count), noErr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(AECoerceDesc(list.get(), typeChar, asText.initializeInto()), errAECoercionFail);
    EXPECT_FALSE(asText.hasData());

    ASSERT_EQ(AECoerceDesc(null.get(), typeAEList, empty.initializeInto()), noErr);
    ASSERT_EQ(AECountItems(empty.get(), &count), noErr);
    EXPECT_EQ(count, 0);
}

// A record can be retyped as an object specifier and back, keeping its one item. The specifier
// still cannot become text.
TEST(StructuralCoercion, RecordsChangeTypeButKeepTheirItems) {
    AEDescOwner record, specifier, back, asList;
    AECreateList(nullptr, 0, true, record.initializeInto());
    AEPutKeyPtr(record.get(), 'want', typeType, "elif", 4);
    ASSERT_EQ(AECoerceDesc(record.get(), typeObjectSpecifier, specifier.initializeInto()), noErr);
    EXPECT_EQ(specifier.type(), typeObjectSpecifier);
    EXPECT_TRUE(AECheckIsRecord(specifier.get()));
    ASSERT_EQ(AECoerceDesc(specifier.get(), typeAERecord, back.initializeInto()), noErr);
    long count = 0;
    AECountItems(back.get(), &count);
    EXPECT_EQ(count, 1);
    AEDescOwner notRetyped;
    EXPECT_EQ(AECoerceDesc(specifier.get(), typeChar, notRetyped.initializeInto()), errAECoercionFail);
}

// The descriptor stores only the pointer's bytes, sizeof raw, and the coercion reads the string it
// points to. The retain count stays 1, so the descriptor holds no reference of its own. `string`
// must therefore outlive `cfst`. A null reference fails instead of giving empty text.
TEST(CFStringCoercion, TheReferencedStringBecomesText) {
    auto string =
        adoptCF(CFStringCreateWithCString(kCFAllocatorDefault, "Caf\xC3\xA9", kCFStringEncodingUTF8));
    CFStringRef raw = string.get();
    AEDescOwner cfst, utxt, text;
    ASSERT_EQ(AECreateDesc(typeCFStringRef, &raw, sizeof raw, cfst.initializeInto()), noErr);
    ASSERT_EQ(AECoerceDesc(cfst.get(), typeUnicodeText, utxt.initializeInto()), noErr);
    EXPECT_EQ(dataOf(utxt.get()), utf16(u"Caf\u00E9"));
    ASSERT_EQ(AECoerceDesc(cfst.get(), typeChar, text.initializeInto()), noErr);
    EXPECT_EQ(textOf(text.get()), "Caf\xC3\xA9");
    EXPECT_EQ(CFGetRetainCount(raw), 1); // the descriptor holds no reference

    CFStringRef none = nullptr;
    AEDescOwner nullRef, failed;
    AECreateDesc(typeCFStringRef, &none, sizeof none, nullRef.initializeInto());
    EXPECT_EQ(AECoerceDesc(nullRef.get(), typeUnicodeText, failed.initializeInto()), errAECoercionFail);
}

// Builds both a minimal alias and an FSRef for one real file. The file lives inside a temporary
// home, and its name contains a space and a non-ASCII character so that escaping and encoding are
// exercised.
class FileCoercion : public testing::Test {
  protected:
    void SetUp() override {
        m_file = m_home.home() / "Documents" / "a b\xC3\xA9.txt";
        // The file is written before FSPathMakeRef, which needs an existing file to make a
        // reference.
        testsupport::writeFile(m_file, "x");
        FSRef ref;
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(m_file.c_str()), &ref, nullptr), noErr);
        AliasHandle alias = nullptr;
        ASSERT_EQ(FSNewAliasMinimal(&ref, &alias), noErr);
        // The alias handle is disposed of right after this call, and m_alias is used later. The
        // descriptor must therefore hold its own copy of the handle's bytes.
        ASSERT_EQ(AECreateDesc(typeAlias, *alias, GetHandleSize(reinterpret_cast<Handle>(alias)),
                               m_alias.initializeInto()),
                  noErr);
        DisposeHandle(reinterpret_cast<Handle>(alias));
        ASSERT_EQ(AECreateDesc(typeFSRef, &ref, sizeof ref, m_fsRef.initializeInto()), noErr);
    }

    // Members are destroyed in reverse order, so the descriptors go before the temporary home.
    testsupport::TempHome m_home;
    std::filesystem::path m_file;
    AEDescOwner m_alias, m_fsRef;
};

// The round trip through Unicode text and back to UTF-8 must reproduce the same path, so the é in
// the name survives both conversions.
TEST_F(FileCoercion, AliasGivesThePOSIXPathAsText) {
    AEDescOwner text, utxt;
    ASSERT_EQ(AECoerceDesc(m_alias.get(), typeChar, text.initializeInto()), noErr);
    EXPECT_EQ(textOf(text.get()), m_file.string());
    ASSERT_EQ(AECoerceDesc(m_alias.get(), typeUnicodeText, utxt.initializeInto()), noErr);
    AEDescOwner back;
    ASSERT_EQ(AECoerceDesc(utxt.get(), typeUTF8Text, back.initializeInto()), noErr);
    EXPECT_EQ(textOf(back.get()), m_file.string());
}

// rfind with position 0 checks the prefix. The space must be escaped as %20 and é as its two UTF-8
// bytes, %C3%A9. The URL coerced back to an alias must resolve to the same path.
TEST_F(FileCoercion, AliasGivesAnEscapedFileURLAndTheURLGivesAnAliasAgain) {
    AEDescOwner url, alias, path;
    ASSERT_EQ(AECoerceDesc(m_alias.get(), typeFileURL, url.initializeInto()), noErr);
    std::string urlText = textOf(url.get());
    EXPECT_EQ(urlText.rfind("file:///", 0), 0u) << urlText;
    EXPECT_NE(urlText.find("a%20b%C3%A9.txt"), std::string::npos) << urlText;

    ASSERT_EQ(AECoerceDesc(url.get(), typeAlias, alias.initializeInto()), noErr);
    ASSERT_EQ(AECoerceDesc(alias.get(), typeChar, path.initializeInto()), noErr);
    EXPECT_EQ(textOf(path.get()), m_file.string());
}

TEST_F(FileCoercion, FSRefGivesAnAlias) {
    AEDescOwner alias, path;
    ASSERT_EQ(AECoerceDesc(m_fsRef.get(), typeAlias, alias.initializeInto()), noErr);
    ASSERT_EQ(AECoerceDesc(alias.get(), typeChar, path.initializeInto()), noErr);
    EXPECT_EQ(textOf(path.get()), m_file.string());
}

// Bytes that are not an alias fail, and so does a URL to a file that does not exist; 20 is the
// length of that URL text. After the file is removed, the alias made in SetUp no longer resolves
// and fails too.
TEST_F(FileCoercion, MissingTargetOrGarbageFails) {
    AEDescOwner garbage, failed;
    AECreateDesc(typeAlias, "nonsense", 8, garbage.initializeInto());
    EXPECT_EQ(AECoerceDesc(garbage.get(), typeChar, failed.initializeInto()), errAECoercionFail);
    AEDescOwner badURL, failedURL;
    AECreateDesc(typeFileURL, "file:///no/such/file", 20, badURL.initializeInto());
    EXPECT_EQ(AECoerceDesc(badURL.get(), typeAlias, failedURL.initializeInto()), errAECoercionFail);

    std::filesystem::remove(m_file);
    AEDescOwner gone;
    EXPECT_EQ(AECoerceDesc(m_alias.get(), typeChar, gone.initializeInto()), errAECoercionFail);
}

} // namespace
