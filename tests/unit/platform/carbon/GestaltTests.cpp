// GestaltTests.cpp - system version: default, setting, malformed settings, unknown selectors.
#include <Carbon/Gestalt.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CFString.h>
#include <TempHome.h>

#include <gtest/gtest.h>

namespace {

// Each field is seeded with -1, so a selector that never wrote its answer shows up in the checks.
struct Version {
    SInt32 major, minor, bugFix, coded;
};

Version askGestalt() {
    Version version{-1, -1, -1, -1};
    EXPECT_EQ(Gestalt(gestaltSystemVersionMajor, &version.major), noErr);
    EXPECT_EQ(Gestalt(gestaltSystemVersionMinor, &version.minor), noErr);
    EXPECT_EQ(Gestalt(gestaltSystemVersionBugFix, &version.bugFix), noErr);
    EXPECT_EQ(Gestalt(gestaltSystemVersion, &version.coded), noErr);
    return version;
}

// An ASSERT inside a void helper ends only this helper, not the calling test, so the test goes on
// after a failed synchronize.
void setSystemVersion(CFPropertyListRef value) {
    CFStringRef domain = CFSTR("org.macplatform.system");
    CFPreferencesSetAppValue(CFSTR("SystemVersion"), value, domain);
    ASSERT_TRUE(CFPreferencesAppSynchronize(domain));
}

TEST(Gestalt, DefaultsTo10_6_8) {
    testsupport::TempHome home;
    auto version = askGestalt();
    EXPECT_EQ(version.major, 10);
    EXPECT_EQ(version.minor, 6);
    EXPECT_EQ(version.bugFix, 8);
    // The coded form packs one hex digit per part after the leading 10, so 10.6.8 becomes 0x1068.
    EXPECT_EQ(version.coded, 0x1068);
}

TEST(Gestalt, FollowsTheSetting) {
    testsupport::TempHome home;
    setSystemVersion(CFSTR("10.5.8"));
    auto version = askGestalt();
    EXPECT_EQ(version.minor, 5);
    EXPECT_EQ(version.bugFix, 8);
    EXPECT_EQ(version.coded, 0x1058);

    // Missing parts count as 0; a part past 9 is capped in the coded form only.
    setSystemVersion(CFSTR("10.11"));
    version = askGestalt();
    EXPECT_EQ(version.minor, 11);
    EXPECT_EQ(version.bugFix, 0);
    EXPECT_EQ(version.coded, 0x1090);
}

TEST(Gestalt, MalformedSettingGivesTheDefault) {
    testsupport::TempHome home;
    // Each of these forms must fall back to the default, checked through a minor of 6: a word, an
    // empty part, four parts, a non-digit, an empty string, a sign, a trailing dot, and a
    // three-digit major.
    for (const char* bad : {"ten", "10..8", "10.6.8.1", "10.6.x", "", "-10.6", "10.6.", "100.1"}) {
        CFStringRef text = CFStringCreateWithCString(nullptr, bad, kCFStringEncodingUTF8);
        setSystemVersion(text);
        CFRelease(text);
        EXPECT_EQ(askGestalt().minor, 6) << '"' << bad << '"';
    }
    SInt32 number = 5;
    CFNumberRef notAString = CFNumberCreate(nullptr, kCFNumberSInt32Type, &number);
    setSystemVersion(notAString);
    CFRelease(notAString);
    // A setting that is not a string is also ignored, and the full default shows in the coded
    // form.
    EXPECT_EQ(askGestalt().coded, 0x1068);
}

TEST(Gestalt, UnknownSelectorLeavesTheAnswerAlone) {
    SInt32 answer = 1234;
    // An unknown selector gives gestaltUndefSelectorErr and must leave the caller's value
    // untouched, while a known selector with nowhere to write gives paramErr.
    EXPECT_EQ(Gestalt('xxxx', &answer), gestaltUndefSelectorErr);
    EXPECT_EQ(answer, 1234);
    EXPECT_EQ(Gestalt(gestaltSystemVersionMajor, nullptr), paramErr);
}

} // namespace
