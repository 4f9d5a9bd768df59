// StringsFileTests.cpp - strings files: quoting, escapes, comments, encodings, and malformed entries that
// cost only themselves.
#include <AppKit/NSBundle.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Table = std::map<std::string, std::string>;

// The bytes of a literal with embedded NULs, without its terminating one.
template <size_t N> std::string bytes(const char (&literal)[N]) {
    // N counts the terminating NUL. Taking N - 1 bytes keeps embedded NULs, which a const char*
    // constructor would cut off.
    return std::string(literal, N - 1);
}

struct Case {
    const char* name;
    std::string text;
    Table expected;
};

// gtest uses this to name each parameter by its case name instead of dumping the bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class StringsFile : public ::testing::TestWithParam<Case> {};

TEST_P(StringsFile, Parses) {
    // The whole parsed table is compared, so any extra or missing key fails the case.
    EXPECT_EQ(NSBundle::parseStringsTable(GetParam().text), GetParam().expected);
}

// A malformed entry is dropped and parsing resumes at the next entry. An unterminated comment is
// the exception, taking the rest of the file. A byte-order mark selects UTF-8 or UTF-16, a
// trailing odd UTF-16 byte is ignored, and invalid UTF-8 yields an empty table.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringsFile,
    ::testing::Values(
        Case{"plain",
             "\"Select\" = \"Choose\";\n\"Stop\" = \"Stop it\";",
             {{"Select", "Choose"}, {"Stop", "Stop it"}}},
        Case{"comments",
             "/* Panel */\n\"a\" = \"1\"; // trailing\n/* multi\n line */ \"b\" = \"2\";",
             {{"a", "1"}, {"b", "2"}}},
        Case{"escapes",
             R"("k" = "line\nnext\ttab \"quoted\" back\\slash";)",
             {{"k", "line\nnext\ttab \"quoted\" back\\slash"}}},
        Case{"unicode escapes",
             R"("cmd" = "\U2318 and \u21E7"; "pair" = "\UD83D\UDE00";)",
             {{"cmd", "⌘ and ⇧"}, {"pair", "😀"}}},
        Case{"octal escape", R"("o" = "\101B";)", {{"o", "AB"}}},
        Case{"unquoted words", "Start_KeyvaneAgent = Start;\n", {{"Start_KeyvaneAgent", "Start"}}},
        Case{"key alone stands for itself", "\"None\";", {{"None", "None"}}},
        Case{"empty value", "\"Empty\" = \"\";", {{"Empty", ""}}},
        Case{"later duplicate wins", "\"k\" = \"1\"; \"k\" = \"2\";", {{"k", "2"}}},
        Case{"missing semicolon costs its own line", "\"a\" = \"1\"\n\"b\" = \"2\";", {{"b", "2"}}},
        Case{"missing value", "\"a\" = ;\n\"b\" = \"2\";", {{"b", "2"}}},
        Case{"missing equals", "\"a\" \"1\";\n\"b\" = \"2\";", {{"b", "2"}}},
        Case{"stray garbage", "@@@\n\"b\" = \"2\";", {{"b", "2"}}},
        Case{"unterminated string at the end", "\"b\" = \"2\";\n\"a\" = \"never closed", {{"b", "2"}}},
        Case{"unterminated comment swallows the rest", "\"b\" = \"2\"; /* open", {{"b", "2"}}},
        Case{"lone surrogate escape", R"("bad" = "\UD800"; "b" = "2";)", {{"b", "2"}}},
        Case{"NUL escape", R"("bad" = "\000"; "b" = "2";)", {{"b", "2"}}},
        Case{"UTF-8 byte-order mark", "\xEF\xBB\xBF\"a\" = \"é\";", {{"a", "é"}}},
        Case{"UTF-16 little endian", bytes("\xFF\xFE\"\0a\0\"\0=\0\"\0\xE9\0\"\0;\0"), {{"a", "é"}}},
        Case{"UTF-16 big endian", bytes("\xFE\xFF\0\"\0a\0\"\0=\0\"\0\xE9\0\"\0;"), {{"a", "é"}}},
        Case{"invalid UTF-8 is no table", "\"a\" = \"\xFF\";", {}},
        Case{"odd UTF-16 tail ignored", bytes("\xFF\xFE\"\0a\0\"\0;\0X"), {{"a", "a"}}},
        Case{"empty file", "", {}}));

} // namespace
