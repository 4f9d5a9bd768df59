// ScriptValueTests.cpp - every kind of result as a descriptor (OSACoerceToDesc) and as display text
// (OSADisplay).
#include "OsaTestSupport.h"

#include <Carbon/Aliases.h>

#include <cstring>
#include <vector>

using osatest::ScriptingComponentTest;
using osatest::textOf;

namespace {

// Checks how every kind of script result becomes an Apple event descriptor through
// OSACoerceToDesc, and how it becomes text through OSADisplay. ScriptValueTest::coerce loads and
// runs a source and coerces the resulting value ID. displayOf does the same through display.
// bytesOf and bytesOfValue turn a descriptor, or a native value, into raw bytes so the two can be
// compared directly. Scalars map to sized integers, doubles and booleans. Text maps to Unicode
// text, file references map to aliases, and sequences map to lists. Values with no descriptor, and
// aliases whose target is gone, give errOSACantCoerce, leave the descriptor null and display as
// empty text.
std::vector<unsigned char> bytesOf(const AEDesc& desc) {
    std::vector<unsigned char> bytes(static_cast<size_t>(AEGetDescDataSize(&desc)));
    if (!bytes.empty())
        AEGetDescData(&desc, bytes.data(), static_cast<Size>(bytes.size()));
    return bytes;
}

template <typename T> std::vector<unsigned char> bytesOfValue(T value) {
    // The value's native bytes are copied, so the expected data follows the host's byte order,
    // just as the descriptor does.
    std::vector<unsigned char> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

} // namespace

class ScriptValueTest : public ScriptingComponentTest {
  protected:
    // Runs the source and coerces its value; the descriptor belongs to the caller.
    OSAError coerce(const std::string& source, DescType desiredType, AEDesc* result) {
        OSAID value = run(load(source));
        return OSACoerceToDesc(component, value, desiredType, kOSAModeNull, result);
    }
    std::string displayOf(const std::string& source, OSAError* status = nullptr) {
        return display(run(load(source)), status);
    }
};

TEST_F(ScriptValueTest, ScalarsBecomeTheirNaturalDescriptors) {
    struct Case {
        const char* source;
        DescType type;
        std::vector<unsigned char> data;
        const char* displayed;
    } cases[] = {
        {"return 42", typeSInt32, bytesOfValue<SInt32>(42), "42"},
        {"return -7", typeSInt32, bytesOfValue<SInt32>(-7), "-7"},
        {"return 1 << 40", typeSInt64, bytesOfValue<SInt64>(SInt64(1) << 40), "1099511627776"},
        {"return 1.5", typeIEEE64BitFloat, bytesOfValue<double>(1.5), "1.5"},
        {"return 3.0", typeIEEE64BitFloat, bytesOfValue<double>(3.0), "3.0"},
        {"return true", typeBoolean, bytesOfValue<Boolean>(1), "true"},
        {"return 1 > 2", typeBoolean, bytesOfValue<Boolean>(0), "false"},
    };
    for (const auto& c : cases) {
        AEDesc desc = {typeNull, nullptr};
        ASSERT_EQ(coerce(c.source, typeWildCard, &desc), noErr) << c.source;
        EXPECT_EQ(desc.descriptorType, c.type) << c.source;
        EXPECT_EQ(bytesOf(desc), c.data) << c.source;
        AEDisposeDesc(&desc);
        EXPECT_EQ(displayOf(c.source), c.displayed) << c.source;
    }
}

TEST_F(ScriptValueTest, TextIsUnicodeTextAndCoercesOnRequest) {
    AEDesc desc = {typeNull, nullptr};
    // A wildcard request gives typeUnicodeText. textOf reads it back as UTF-8, and the display
    // shows it without surrounding quotes.
    ASSERT_EQ(coerce("return 'Grüße, \"Welt\"'", typeWildCard, &desc), noErr);
    EXPECT_EQ(desc.descriptorType, typeUnicodeText);
    EXPECT_EQ(textOf(desc), "Grüße, \"Welt\"");
    AEDisposeDesc(&desc);
    EXPECT_EQ(displayOf("return 'Grüße, \"Welt\"'"), "Grüße, \"Welt\"");

    ASSERT_EQ(coerce("return 'plain'", typeChar, &desc), noErr);
    EXPECT_EQ(desc.descriptorType, typeChar);
    EXPECT_EQ(textOf(desc), "plain");
    AEDisposeDesc(&desc);

    // Numeric text coerces to SInt32 on request. Text like "twelve" fails and leaves desc as
    // typeNull.
    ASSERT_EQ(coerce("return '12'", typeSInt32, &desc), noErr);
    EXPECT_EQ(bytesOf(desc), bytesOfValue<SInt32>(12));
    AEDisposeDesc(&desc);

    EXPECT_EQ(coerce("return 'twelve'", typeSInt32, &desc), errOSACantCoerce);
    EXPECT_EQ(desc.descriptorType, typeNull);
}

TEST_F(ScriptValueTest, FileReferenceIsAnAliasOfThatFile) {
    auto target = home.home() / "Documents" / "report.txt";
    testsupport::writeFile(target, "x");
    std::string source = "return keyvane.file('" + target.string() + "')";

    AEDesc desc = {typeNull, nullptr};
    ASSERT_EQ(coerce(source, typeWildCard, &desc), noErr);
    EXPECT_EQ(desc.descriptorType, typeAlias);
    // The alias resolves to the file it was made from.
    AEDesc path = {typeNull, nullptr};
    // Coercing the alias to UTF-8 text resolves it back to the path it was made from.
    ASSERT_EQ(AECoerceDesc(&desc, typeUTF8Text, &path), noErr);
    EXPECT_EQ(textOf(path), target.string());
    AEDisposeDesc(&path);
    AEDisposeDesc(&desc);

    EXPECT_EQ(displayOf(source), target.string());
    // The ~ path is expanded, so :path() gives the absolute file name.
    EXPECT_EQ(displayOf("return keyvane.file('~/Documents/report.txt'):path()"), target.string());
}

TEST_F(ScriptValueTest, SequencesBecomeListsOfTheirMappedItems) {
    auto target = home.home() / "a folder";
    std::filesystem::create_directories(target);
    std::string source = "return {1, 'two', {true, 2.5}, keyvane.file('" + target.string() + "')}";

    AEDesc list = {typeNull, nullptr};
    ASSERT_EQ(coerce(source, typeWildCard, &list), noErr);
    ASSERT_EQ(list.descriptorType, typeAEList);
    long count = 0;
    ASSERT_EQ(AECountItems(&list, &count), noErr);
    ASSERT_EQ(count, 4);
    // AEGetNthDesc counts from 1, hence expectedTypes[i - 1]. The nested {true, 2.5} comes out as
    // a list of its own.
    const DescType expectedTypes[] = {typeSInt32, typeUnicodeText, typeAEList, typeAlias};
    for (long i = 1; i <= count; ++i) {
        AEKeyword keyword;
        AEDesc item = {typeNull, nullptr};
        ASSERT_EQ(AEGetNthDesc(&list, i, typeWildCard, &keyword, &item), noErr);
        EXPECT_EQ(item.descriptorType, expectedTypes[i - 1]) << "item " << i;
        AEDisposeDesc(&item);
    }
    AEDisposeDesc(&list);

    // In display text, strings inside lists are quoted, and file references read file "<path>".
    EXPECT_EQ(displayOf(source), "{1, \"two\", {true, 2.5}, file \"" + target.string() + "\"}");

    // An empty table is still a list, with zero items, and displays as "{}".
    ASSERT_EQ(coerce("return {}", typeWildCard, &list), noErr);
    EXPECT_EQ(list.descriptorType, typeAEList);
    ASSERT_EQ(AECountItems(&list, &count), noErr);
    EXPECT_EQ(count, 0);
    AEDisposeDesc(&list);
    EXPECT_EQ(displayOf("return {}"), "{}");
}

TEST_F(ScriptValueTest, ValuesWithoutADescriptorCannotBeCoercedOrDisplayed) {
    // Each of these must fail to coerce and must leave the descriptor's type and handle untouched.
    const char* sources[] = {
        "return print",                     // a function
        "return {name = 'x'}",              // a table that is not a sequence
        "return {1, 2, [4] = 4}",           // a sequence with a hole
        "local t = {} t[1] = t return t",   // a list that contains itself
        "return {coroutine.create(print)}", // an item without a descriptor
    };
    for (const char* source : sources) {
        AEDesc desc = {typeNull, nullptr};
        EXPECT_EQ(coerce(source, typeWildCard, &desc), errOSACantCoerce) << source;
        EXPECT_EQ(desc.descriptorType, typeNull) << source;
        EXPECT_EQ(desc.dataHandle, nullptr) << source;
        OSAError status = noErr;
        EXPECT_EQ(displayOf(source, &status), "") << source;
        // Display fails with the same code and gives empty text.
        EXPECT_EQ(status, errOSACantCoerce) << source;
    }
}

TEST_F(ScriptValueTest, FileWhoseTargetVanishedCannotBecomeAnAlias) {
    auto target = home.home() / "short-lived";
    testsupport::writeFile(target, "x");
    OSAID value = run(load("return keyvane.file('" + target.string() + "')"));
    // The target is removed after the run but before coercion, so the alias cannot be made.
    std::filesystem::remove(target);
    AEDesc desc = {typeNull, nullptr};
    EXPECT_EQ(OSACoerceToDesc(component, value, typeWildCard, kOSAModeNull, &desc), errOSACantCoerce);
    EXPECT_EQ(desc.descriptorType, typeNull);
}

TEST_F(ScriptValueTest, DisplayGivesTheAskedTextType) {
    OSAID value = run(load("return 'text'"));
    const DescType types[] = {typeUnicodeText, typeUTF8Text, typeChar, typeWildCard};
    for (DescType type : types) {
        AEDesc text = {typeNull, nullptr};
        ASSERT_EQ(OSADisplay(component, value, type, kOSAModeNull, &text), noErr);
        // typeWildCard gives typeUnicodeText; any other type comes back as the type asked for.
        EXPECT_EQ(text.descriptorType, type == typeWildCard ? DescType(typeUnicodeText) : type);
        EXPECT_EQ(textOf(text), "text");
        AEDisposeDesc(&text);
    }
}
