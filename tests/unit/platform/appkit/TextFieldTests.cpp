// TextFieldTests.cpp - labels measure their wrapped text with the font they draw with.
#include <AppKit/AppKit.h>

#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

namespace {

// Each call builds a fresh label with the same settings: a 200 by 100 frame, word wrapping, a
// 26-point label font, white centred text. Measurements in one test therefore differ only in the
// text they are given.
NSRef<NSTextField> bezelLabel(CFStringRef text) {
    NSRef<NSTextField> field = NSTextField::create(NSMakeRect(0, 0, 200, 100));
    field->setLineBreakMode(NSLineBreakByWordWrapping);
    field->setWraps(true);
    field->setFont(NSFont::labelFontOfSize(26.0));
    field->setTextColor(NSColor::whiteColor());
    field->setAlignment(NSCenterTextAlignment);
    field->setStringValue(text);
    return field;
}

// All three strings are measured against bounds 180 wide. "Word" and "Two words" both fit on one
// line, so their heights match and only the width grows. The long sentence has to wrap onto at
// least two lines and still keep within 180.
TEST(TextField, WrappedHeightGrowsWithMoreWords) {
    NSRect bounds = NSMakeRect(10, 0, 180, 100);
    NSSize one = bezelLabel(CFSTR("Word"))->cellSizeForBounds(bounds);
    NSSize line = bezelLabel(CFSTR("Two words"))->cellSizeForBounds(bounds);
    NSSize many =
        bezelLabel(CFSTR("Several more words that cannot fit on one line"))->cellSizeForBounds(bounds);

    // The range of 20 to 60 loosely brackets one line of 26-point text without tying the test to
    // any one font's metrics.
    EXPECT_GT(one.height, 20); // a 26-point font
    EXPECT_LT(one.height, 60);
    EXPECT_EQ(line.height, one.height);
    EXPECT_GT(line.width, one.width);
    EXPECT_GE(many.height, 2 * one.height);
    EXPECT_LE(many.width, bounds.size.width);
}

TEST(TextField, SizeFollowsFontSizeAndWrapping) {
    NSRef<NSTextField> field = bezelLabel(CFSTR("Several more words that cannot fit on one line"));
    NSSize wrapped = field->cellSizeForBounds(NSMakeRect(0, 0, 180, 100));
    // With wrapping off, the long sentence stays on a single line. Its width then runs past the
    // 180 bounds and its height falls below the wrapped height.
    field->setWraps(false);
    NSSize single = field->cellSizeForBounds(NSMakeRect(0, 0, 180, 100));
    EXPECT_GT(single.width, 180);
    EXPECT_LT(single.height, wrapped.height);

    // Wrapping is still off here. So going from 26 to 13 points must shrink both the width and the
    // height of the single line.
    field->setFont(NSFont::labelFontOfSize(13.0));
    NSSize smaller = field->cellSizeForBounds(NSMakeRect(0, 0, 180, 100));
    EXPECT_LT(smaller.width, single.width);
    EXPECT_LT(smaller.height, single.height);
}

TEST(TextField, EmptyAndMissingTextAndNarrowBounds) {
    // A null string is expected to read back as an empty CFString rather than null, so
    // stringValue() can be measured.
    NSRef<NSTextField> field = bezelLabel(nullptr);
    ASSERT_TRUE(field->stringValue());
    EXPECT_EQ(CFStringGetLength(field->stringValue()), 0);
    NSSize empty = field->cellSizeForBounds(NSMakeRect(0, 0, 180, 100));
    EXPECT_GT(empty.height, 0); // one empty line still has a height
    // Bounds narrower than the padding still measure, one word per line.
    field->setStringValue(CFSTR("a b c"));
    // With bounds 1 point wide, each of "a", "b" and "c" lands on its own line. The height is then
    // at least three times that of one empty line.
    NSSize narrow = field->cellSizeForBounds(NSMakeRect(0, 0, 1, 100));
    EXPECT_GE(narrow.height, 3 * empty.height);
}

} // namespace
