// PropertyListTests.cpp - reading, writing, copying and validating property lists in both forms.
#include "SamplePropertyLists.h"

#include <gtest/gtest.h>

#include <string>

using namespace storagetest;

namespace {

// Defaults to an immutable read with no format out-argument. No error is requested, so a failed
// read shows only as a NULL pointer.
CFRetainPtr<CFPropertyListRef> parse(CFDataRef bytes, CFOptionFlags options = kCFPropertyListImmutable,
                                     CFPropertyListFormat* format = nullptr) {
    return adoptCF(CFPropertyListCreateWithData(nullptr, bytes, options, format, nullptr));
}

CFRetainPtr<CFDataRef> serialise(CFPropertyListRef plist, CFPropertyListFormat format) {
    return adoptCF(CFPropertyListCreateData(nullptr, plist, format, 0, nullptr));
}

// Turns the hand-built byte vectors into std::string so they can sit in the same case table as the
// text inputs.
std::string binary(const std::vector<UInt8>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Only these two forms are written in round trips; the OpenStep format appears below only as
// something refused.
const CFPropertyListFormat kFormats[] = {kCFPropertyListXMLFormat_v1_0, kCFPropertyListBinaryFormat_v1_0};

} // namespace

TEST(PropertyList, EveryTypeRoundTripsThroughBothForms) {
    auto original = makeEveryTypeDictionary();
    for (CFPropertyListFormat format : kFormats) {
        auto bytes = serialise(original.get(), format);
        ASSERT_TRUE(bytes) << format;
        // Starts at 0 and is overwritten by the detected format, so the check below proves the
        // reader recognises what each writer produced.
        CFPropertyListFormat readFormat = 0;
        auto back = parse(bytes.get(), kCFPropertyListImmutable, &readFormat);
        ASSERT_TRUE(back) << format;
        EXPECT_EQ(readFormat, format);
        EXPECT_TRUE(CFEqual(back.get(), original.get())) << format;
    }
}

// The int32 entry holds INT32_MIN, which fits, so the 32-bit read must succeed. The int64 entry
// holds 1 << 40 = 1099511627776, which needs the 64-bit read.
TEST(PropertyList, IntegersReadBackAsSInt32WhenTheyFitAndRealsStayReal) {
    auto bytes = serialise(makeEveryTypeDictionary().get(), kCFPropertyListBinaryFormat_v1_0);
    auto back = parse(bytes.get());
    auto root = static_cast<CFDictionaryRef>(back.get());
    SInt32 small = 0;
    EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(root, CFSTR("int32"))),
                                 kCFNumberSInt32Type, &small));
    EXPECT_EQ(small, INT32_MIN);
    SInt64 large = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(root, CFSTR("int64"))),
                     kCFNumberSInt64Type, &large);
    EXPECT_EQ(large, 1LL << 40);
    EXPECT_TRUE(CFNumberIsFloatType(static_cast<CFNumberRef>(CFDictionaryGetValue(root, CFSTR("real")))));
    EXPECT_FALSE(
        CFNumberIsFloatType(static_cast<CFNumberRef>(CFDictionaryGetValue(root, CFSTR("negative")))));
    EXPECT_EQ(CFDictionaryGetValue(root, CFSTR("false")), kCFBooleanFalse);
}

TEST(PropertyList, BinaryDatesKeepFractionsOnBothSidesOfTheReferenceDate) {
    // Covers times on both sides of the reference date; -86400.75 is one day and three quarters of
    // a second before it.
    for (double time : {1.25, -1.5, -86400.75, 700000000.5}) {
        auto date = adoptCF(CFDateCreate(nullptr, time));
        auto back = parse(serialise(date.get(), kCFPropertyListBinaryFormat_v1_0).get());
        ASSERT_TRUE(back) << time;
        EXPECT_DOUBLE_EQ(CFDateGetAbsoluteTime(static_cast<CFDateRef>(back.get())), time);
    }
}

// libplist hands dates back truncated to the microsecond: a date must still survive any number of saves.
TEST(PropertyList, BinaryDatesDoNotDriftOverRepeatedSaves) {
    // Each value has at most six fractional digits, matching microsecond truncation. EXPECT_EQ
    // demands exact equality, so any drift after any of the four saves fails.
    for (double time : {1862501.473602, -280114613.239508, 0.000001, 700000000.999999, -1.5}) {
        auto list = adoptCF(static_cast<CFPropertyListRef>(CFDateCreate(nullptr, time)));
        for (int save = 1; save <= 4; ++save) {
            // The list is replaced each round, so every save reads back the previous save's output
            // rather than the first date.
            list = parse(serialise(list.get(), kCFPropertyListBinaryFormat_v1_0).get());
            ASSERT_TRUE(list) << time;
            EXPECT_EQ(CFDateGetAbsoluteTime(static_cast<CFDateRef>(list.get())), time) << "save " << save;
        }
    }
    // The library would give a time in the second before 2001 back with the other sign: refused instead.
    auto mirrored = adoptCF(CFDateCreate(nullptr, -0.5));
    // -1.5 round-trips in the loop above, while -0.5 lies inside the refused second and is
    // rejected even by the validity check.
    EXPECT_FALSE(CFPropertyListIsValid(mirrored.get(), kCFPropertyListBinaryFormat_v1_0));
}

TEST(PropertyList, ReadingGivesTheAskedMutability) {
    auto bytes = serialise(makeEveryTypeDictionary().get(), kCFPropertyListXMLFormat_v1_0);
    // Each row pairs a read option with whether containers and whether leaves (string, data)
    // should accept changes.
    struct Case {
        CFOptionFlags option;
        bool containersMutable;
        bool leavesMutable;
    } cases[] = {
        {kCFPropertyListImmutable, false, false},
        {kCFPropertyListMutableContainers, true, false},
        {kCFPropertyListMutableContainersAndLeaves, true, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.option);
        // Both the parser and the deep copier get the same option and must give the same
        // mutability.
        for (auto copy :
             {parse(bytes.get(), c.option),
              adoptCF(CFPropertyListCreateDeepCopy(nullptr, makeEveryTypeDictionary().get(), c.option))}) {
            ASSERT_TRUE(copy);
            auto root = (CFMutableDictionaryRef)copy.get();
            auto list = (CFMutableArrayRef)CFDictionaryGetValue(root, CFSTR("list"));
            auto text = (CFMutableStringRef)CFDictionaryGetValue(root, CFSTR("text"));
            auto bytesValue = (CFMutableDataRef)CFDictionaryGetValue(root, CFSTR("data"));
            // The lengths are taken before the edits, so growth can be measured whether or not the
            // edit was accepted.
            CFIndex textLength = CFStringGetLength(text);
            CFIndex dataLength = CFDataGetLength(bytesValue);

            // Changing an immutable object is refused (and logged) by the core; only mutable ones change.
            CFDictionarySetValue(root, CFSTR("added"), kCFBooleanTrue);
            CFArrayAppendValue(list, kCFBooleanTrue);
            CFStringAppend(text, CFSTR("!"));
            CFDataAppendBytes(bytesValue, reinterpret_cast<const UInt8*>("!"), 1);

            EXPECT_EQ(CFDictionaryContainsKey(root, CFSTR("added")), c.containersMutable);
            // The list is expected to hold 3 entries; it reaches 4 only when containers are
            // mutable.
            EXPECT_EQ(CFArrayGetCount(list), c.containersMutable ? 4 : 3);
            EXPECT_EQ(CFStringGetLength(text), textLength + (c.leavesMutable ? 1 : 0));
            EXPECT_EQ(CFDataGetLength(bytesValue), dataLength + (c.leavesMutable ? 1 : 0));
        }
    }
}

TEST(PropertyList, DeepCopyIsIndependentOfTheOriginal) {
    auto original = adoptCF(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    auto inner = adoptCF(CFStringCreateMutableCopy(nullptr, 0, CFSTR("inner")));
    CFArrayAppendValue(original.get(), inner.get());
    // The copy is taken before the nested string and the outer array change. It keeps one element
    // equal to "inner", which shows the nested string was copied rather than shared.
    auto copy = adoptCF(CFPropertyListCreateDeepCopy(nullptr, original.get(), kCFPropertyListImmutable));
    CFStringAppend(inner.get(), CFSTR(" changed"));
    CFArrayAppendValue(original.get(), CFSTR("more"));
    auto copied = static_cast<CFArrayRef>(copy.get());
    ASSERT_EQ(CFArrayGetCount(copied), 1);
    EXPECT_TRUE(CFEqual(CFArrayGetValueAtIndex(copied, 0), CFSTR("inner")));
}

TEST(PropertyList, ObjectsThatAreNotPropertyListsAreRefusedEverywhere) {
    auto uuid = adoptCF(CFUUIDCreate(nullptr));
    auto integerKeyed = adoptCF(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                          &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(integerKeyed.get(), number(1).get(), CFSTR("one"));
    auto nestedUUID = adoptCF(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    CFArrayAppendValue(nestedUUID.get(), CFSTR("fine"));
    CFArrayAppendValue(nestedUUID.get(), uuid.get());
    auto farPastDate = adoptCF(CFDateCreate(nullptr, -1e12));
    auto selfContaining = adoptCF(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    CFArrayAppendValue(selfContaining.get(), selfContaining.get());

    // The cases are a non-property-list type, a dictionary with a number key, a valid array hiding
    // one bad member, kCFNull, a date 1e12 seconds before the reference date, and an array
    // containing itself.
    for (CFTypeRef invalid :
         {static_cast<CFTypeRef>(uuid.get()), static_cast<CFTypeRef>(integerKeyed.get()),
          static_cast<CFTypeRef>(nestedUUID.get()), static_cast<CFTypeRef>(kCFNull),
          static_cast<CFTypeRef>(farPastDate.get()), static_cast<CFTypeRef>(selfContaining.get())}) {
        SCOPED_TRACE(CFGetTypeID(invalid));
        EXPECT_FALSE(CFPropertyListIsValid(invalid, kCFPropertyListXMLFormat_v1_0));
        CFErrorRef error = nullptr;
        // Binary writing must fail and fill in the error. The error is released each round because
        // the caller owns it.
        EXPECT_FALSE(
            adoptCF(CFPropertyListCreateData(nullptr, invalid, kCFPropertyListBinaryFormat_v1_0, 0, &error)));
        ASSERT_NE(error, nullptr);
        CFRelease(error);
    }
    // Deep copy refuses the nested UUID too, so a bad member anywhere in the tree is caught.
    EXPECT_FALSE(adoptCF(CFPropertyListCreateDeepCopy(nullptr, nestedUUID.get(), kCFPropertyListImmutable)));
    // The cycle has to be broken by hand before the array can go.
    CFArrayRemoveAllValues(selfContaining.get());

    // Validity depends on the target format: a plain string passes for binary but not for the
    // OpenStep format.
    EXPECT_FALSE(CFPropertyListIsValid(CFSTR("x"), kCFPropertyListOpenStepFormat));
    EXPECT_TRUE(CFPropertyListIsValid(CFSTR("x"), kCFPropertyListBinaryFormat_v1_0));
    EXPECT_FALSE(CFPropertyListIsValid(nullptr, kCFPropertyListXMLFormat_v1_0));
}

TEST(PropertyList, MalformedInputReadsAsNullWithACorruptError) {
    auto valid = bytesOf(serialise(makeEveryTypeDictionary().get(), kCFPropertyListBinaryFormat_v1_0).get());
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"garbage", "this is not a property list at all"},
        {"another kind of XML", "<?xml version=\"1.0\"?><html><body>hello</body></html>"},
        {"empty plist element", "<?xml version=\"1.0\"?><plist version=\"1.0\"></plist>"},
        {"unclosed XML", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>b"},
        {"keyed-archive UID", "<plist><dict><key>CF$UID</key><integer>1</integer></dict></plist>"},
        {"UID inside an array",
         "<plist><array><dict><key>CF$UID</key><integer>3</integer></dict></array></plist>"},
        {"truncated binary", valid.substr(0, valid.size() / 2)},
        {"binary header only", "bplist00"},
        {"binary with an integer key", binary(binaryDictionaryWithKeyObject({0x10, 0x05}))},
        {"binary key with a NUL", binary(binaryDictionaryWithKeyObject({0x52, 'a', 0x00}))},
        {"binary UTF-16 key with a NUL", binary(binaryDictionaryWithKeyObject({0x61, 0x00, 0x00}))},
        {"date beyond the years libplist holds", "<plist><date>4001-01-01T00:00:00Z</date></plist>"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFErrorRef error = nullptr;
        // -7 is not a real format; it is a sentinel that shows whether a failed read touched the
        // out-argument.
        CFPropertyListFormat format = -7;
        auto result =
            adoptCF(CFPropertyListCreateWithData(nullptr, makeData(c.bytes).get(), 0, &format, &error));
        EXPECT_FALSE(result);
        EXPECT_EQ(format, -7) << "the format is only set on success";
        ASSERT_NE(error, nullptr);
        // Every kind of damage reports the same corrupt-read code in the Cocoa domain, with a
        // non-empty description.
        EXPECT_EQ(CFErrorGetCode(error), kCFPropertyListReadCorruptError);
        EXPECT_TRUE(CFEqual(CFErrorGetDomain(error), kCFErrorDomainCocoa));
        auto description = adoptCF(CFErrorCopyDescription(error));
        EXPECT_GT(CFStringGetLength(description.get()), 0);
        CFRelease(error);
        // The error out-argument is optional.
        EXPECT_FALSE(
            adoptCF(CFPropertyListCreateWithData(nullptr, makeData(c.bytes).get(), 0, nullptr, nullptr)));
    }
    // Passing no data at all also gives NULL rather than failing harder.
    EXPECT_FALSE(adoptCF(CFPropertyListCreateWithData(nullptr, nullptr, 0, nullptr, nullptr)));
}

// This is the counterpart of the rejected hand-built key cases: the same helper with a string key
// object reads, and the key maps to the value "a".
TEST(PropertyList, HandBuiltBinaryWithAStringKeyReads) {
    auto result = adoptCF(CFPropertyListCreateWithData(
        nullptr, makeData(binaryDictionaryWithKeyObject({0x52, 'o', 'k'})).get(), 0, nullptr, nullptr));
    ASSERT_TRUE(result);
    EXPECT_TRUE(
        CFEqual(CFDictionaryGetValue(static_cast<CFDictionaryRef>(result.get()), CFSTR("ok")), CFSTR("a")));
}

// Writing in the OpenStep format is refused with an error, matching the validity check's rejection
// of it.
TEST(PropertyList, UnsupportedWriteFormatIsAnError) {
    CFErrorRef error = nullptr;
    EXPECT_FALSE(
        adoptCF(CFPropertyListCreateData(nullptr, CFSTR("x"), kCFPropertyListOpenStepFormat, 0, &error)));
    ASSERT_NE(error, nullptr);
    CFRelease(error);
}

TEST(CFErrorObject, CarriesDomainCodeAndDescription) {
    // With no user info, the description has to be generated and must name the error domain.
    auto plain = adoptCF(CFErrorCreate(nullptr, kCFErrorDomainPOSIX, 2, nullptr));
    EXPECT_EQ(CFErrorGetCode(plain.get()), 2);
    EXPECT_TRUE(CFEqual(CFErrorGetDomain(plain.get()), kCFErrorDomainPOSIX));
    auto generic = adoptCF(CFErrorCopyDescription(plain.get()));
    EXPECT_NE(CFStringFind(generic.get(), CFSTR("NSPOSIXErrorDomain"), 0).location, kCFNotFound);
    auto emptyInfo = adoptCF(CFErrorCopyUserInfo(plain.get()));
    EXPECT_EQ(CFDictionaryGetCount(emptyInfo.get()), 0);

    const void* keys[] = {kCFErrorLocalizedDescriptionKey};
    const void* values[] = {CFSTR("Disk on fire")};
    auto info = adoptCF(CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                           &kCFTypeDictionaryValueCallBacks));
    // A localized description in the user info replaces the generated text exactly.
    auto described = adoptCF(CFErrorCreate(nullptr, kCFErrorDomainOSStatus, -36, info.get()));
    EXPECT_TRUE(CFEqual(adoptCF(CFErrorCopyDescription(described.get())).get(), CFSTR("Disk on fire")));
    EXPECT_EQ(CFGetTypeID(described.get()), CFErrorGetTypeID());
    // A NULL domain produces no error object at all.
    EXPECT_FALSE(adoptCF(CFErrorCreate(nullptr, nullptr, 1, nullptr)));
}

TEST(CFDateObject, ComparesAndMeasuresAndKnowsTheCurrentTime) {
    auto early = adoptCF(CFDateCreate(nullptr, 10.0));
    auto late = adoptCF(CFDateCreate(nullptr, 12.5));
    EXPECT_EQ(CFDateCompare(early.get(), late.get(), nullptr), kCFCompareLessThan);
    EXPECT_EQ(CFDateCompare(late.get(), early.get(), nullptr), kCFCompareGreaterThan);
    // 12.5 - 10.0 = 2.5 seconds. The two separately created dates at 10.0 below are equal by
    // value.
    EXPECT_DOUBLE_EQ(CFDateGetTimeIntervalSinceDate(late.get(), early.get()), 2.5);
    EXPECT_TRUE(CFEqual(early.get(), adoptCF(CFDateCreate(nullptr, 10.0)).get()));
    EXPECT_EQ(CFGetTypeID(early.get()), CFDateGetTypeID());
    // 2020-01-01 as an absolute time; the clock of any machine running this is past it.
    EXPECT_GT(CFAbsoluteTimeGetCurrent(), 599616000.0);
    // Adding the offset from 1970 turns the absolute time into Unix time, which must be within 5
    // seconds of time(nullptr).
    EXPECT_NEAR(CFAbsoluteTimeGetCurrent() + kCFAbsoluteTimeIntervalSince1970,
                static_cast<double>(time(nullptr)), 5.0);
}
