// BezelGeometryTests.cpp - where the bezel window and its label go for a picture size and a visible frame.
#include <BezelWindow.h>

#include <gtest/gtest.h>

TEST(BezelGeometry, CentredHorizontallyWithItsCentreAThirdUpTheVisibleFrame) {
    struct Case {
        NSRect visibleFrame;
        NSSize picture;
        NSPoint origin;
    } cases[] = {
        {NSMakeRect(0, 0, 1280, 800), NSMakeSize(200, 100), NSMakePoint(540, 800.0 / 3.0 - 50)}, // 216.67
        {NSMakeRect(0, 0, 1280, 1024), NSMakeSize(200, 200), NSMakePoint(540, 1024.0 / 3.0 - 100)},
        {NSMakeRect(0, 40, 1280, 984), NSMakeSize(200, 100),
         NSMakePoint(540, 40 + 328.0 - 50)}, // a dock below
        {NSMakeRect(1280, 0, 1920, 1080), NSMakeSize(300, 90), NSMakePoint(1280 + 810, 360 - 45)},
        {NSMakeRect(0, 0, 100, 90), NSMakeSize(200, 100), NSMakePoint(-50, -20)}, // larger than the screen
    };
    for (const Case& c : cases) {
        NSPoint origin = BezelWindowOrigin(c.visibleFrame, c.picture);
        EXPECT_DOUBLE_EQ(origin.x, c.origin.x);
        EXPECT_DOUBLE_EQ(origin.y, c.origin.y);
    }
    NSPoint reference = BezelWindowOrigin(NSMakeRect(0, 0, 1280, 800), NSMakeSize(200, 100));
    EXPECT_NEAR(reference.y, 216.67, 0.005);
    EXPECT_NEAR(reference.y + 50, 266.67, 0.005); // the bezel's centre above the lower edge
}

TEST(BezelGeometry, TheLabelIsCentredOnThePictureEvenWhenLarger) {
    NSPoint inside = BezelTextOrigin(NSMakeSize(200, 100), NSMakeSize(106, 36));
    EXPECT_DOUBLE_EQ(inside.x, 47);
    EXPECT_DOUBLE_EQ(inside.y, 32);
    NSPoint overflowing = BezelTextOrigin(NSMakeSize(200, 100), NSMakeSize(186, 160));
    EXPECT_DOUBLE_EQ(overflowing.x, 7);
    EXPECT_DOUBLE_EQ(overflowing.y, -30); // cut off at the window's edges
}
