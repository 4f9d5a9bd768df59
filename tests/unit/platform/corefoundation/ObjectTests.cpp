// ObjectTests.cpp - retain counts, the create rule, constants and CFEqual across types.
#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

// Under the create rule a new object starts with one reference. CFRetain returns its argument and
// adds one, each CFRelease removes one, and the last release frees the string.
TEST(CFObject, CreateGivesOneReferenceAndRetainReleaseBalance) {
    CFMutableStringRef string = CFStringCreateMutable(kCFAllocatorDefault, 0);
    EXPECT_EQ(CFGetRetainCount(string), 1);
    EXPECT_EQ(CFRetain(string), string);
    EXPECT_EQ(CFGetRetainCount(string), 2);
    CFRelease(string);
    EXPECT_EQ(CFGetRetainCount(string), 1);
    CFRelease(string);
}

// Null arguments give null or false instead of crashing, so unchecked results may be passed along.
TEST(CFObject, NullArgumentsAreReportedNotFatal) {
    CFRelease(nullptr);
    EXPECT_EQ(CFRetain(nullptr), nullptr);
    EXPECT_FALSE(CFEqual(nullptr, CFSTR("x")));
    EXPECT_EQ(CFCopyDescription(nullptr), nullptr);
}

// Constants ignore releases, so two releases beyond any reference the test holds leave each one
// usable. The hash check only needs the call to return normally.
TEST(CFObject, ConstantsSurviveExtraReleases) {
    CFTypeRef constants[] = {kCFNull, kCFBooleanTrue, kCFBooleanFalse, CFSTR("constant"), kCFNumberNaN};
    for (CFTypeRef constant : constants) {
        CFRelease(constant);
        CFRelease(constant);
        EXPECT_NE(CFHash(constant) + 1, 0u); // still usable
        EXPECT_TRUE(CFEqual(constant, constant));
    }
    EXPECT_EQ(CFGetTypeID(kCFNull), CFNullGetTypeID());
}

TEST(CFObject, ConstantStringsAreInterned) {
    // Identical literals yield the same object, so a pointer comparison matches them.
    EXPECT_EQ(CFSTR("same literal"), CFSTR("same literal"));
    EXPECT_NE(CFSTR("one"), CFSTR("two"));
}

// CFEqual is false across types even when the number and the text spell the same value.
TEST(CFObject, EqualityNeedsTheSameType) {
    int one = 1;
    CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &one);
    CFStringRef text = CFStringCreateWithCString(kCFAllocatorDefault, "1", kCFStringEncodingUTF8);
    EXPECT_FALSE(CFEqual(number, text));
    EXPECT_FALSE(CFEqual(number, kCFBooleanTrue));
    CFRelease(number);
    CFRelease(text);
}

TEST(CFObject, DescriptionOfAStringIsTheString) {
    CFStringRef description = CFCopyDescription(CFSTR("plain text"));
    EXPECT_TRUE(CFEqual(description, CFSTR("plain text")));
    CFRelease(description);
    // CFCopyTypeIDDescription gives the type's name, here "CFArray". Both descriptions are copies
    // under the create rule, so each is released.
    CFStringRef typeName = CFCopyTypeIDDescription(CFArrayGetTypeID());
    EXPECT_TRUE(CFEqual(typeName, CFSTR("CFArray")));
    CFRelease(typeName);
}
