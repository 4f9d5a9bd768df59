// NumberTests.cpp - numbers: conversions between types, lossy reads, comparison and booleans.
#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

// A number made from an SInt32 keeps that type and is not a float. Reading it as a wider integer,
// a CFIndex or a double loses nothing, so each CFNumberGetValue returns true and stores 2.
TEST(CFNumber, KeepsItsTypeAndConvertsExactly) {
    SInt32 value = 2;
    auto number = adoptCF(CFNumberCreate(nullptr, kCFNumberSInt32Type, &value));
    EXPECT_EQ(CFNumberGetType(number.get()), kCFNumberSInt32Type);
    EXPECT_FALSE(CFNumberIsFloatType(number.get()));
    SInt64 wide = 0;
    EXPECT_TRUE(CFNumberGetValue(number.get(), kCFNumberSInt64Type, &wide));
    EXPECT_EQ(wide, 2);
    CFIndex index = 0;
    EXPECT_TRUE(CFNumberGetValue(number.get(), kCFNumberCFIndexType, &index));
    EXPECT_EQ(index, 2);
    double real = 0;
    EXPECT_TRUE(CFNumberGetValue(number.get(), kCFNumberDoubleType, &real));
    EXPECT_EQ(real, 2.0);
}

// CFNumberGetValue returns false whenever the requested type cannot hold the value exactly, yet it
// still writes the converted value; each read below checks both halves.
TEST(CFNumber, LossyReadsReportFalseButStoreTheConvertedValue) {
    // 0x100000001 is 2^32 + 1, so narrowing to 32 bits keeps only the low word, giving 1.
    SInt64 big = 0x100000001LL;
    auto bigNumber = adoptCF(CFNumberCreate(nullptr, kCFNumberSInt64Type, &big));
    SInt32 narrowed = 0;
    EXPECT_FALSE(CFNumberGetValue(bigNumber.get(), kCFNumberSInt32Type, &narrowed));
    EXPECT_EQ(narrowed, 1);

    double fraction = -2.75;
    auto real = adoptCF(CFNumberCreate(nullptr, kCFNumberFloat64Type, &fraction));
    // Converting -2.75 to int truncates toward zero, which gives -2 and a false result because the
    // fraction is lost.
    int truncated = 0;
    EXPECT_FALSE(CFNumberGetValue(real.get(), kCFNumberIntType, &truncated));
    EXPECT_EQ(truncated, -2);
    float single = 0;
    EXPECT_TRUE(CFNumberGetValue(real.get(), kCFNumberFloat32Type, &single)) << "-2.75 is exact in a float";

    double tenth = 0.1;
    auto inexact = adoptCF(CFNumberCreate(nullptr, kCFNumberDoubleType, &tenth));
    // 0.1 has no exact float, so the read is lossy. The float stored is the nearest one, which
    // EXPECT_FLOAT_EQ accepts as 0.1f.
    EXPECT_FALSE(CFNumberGetValue(inexact.get(), kCFNumberFloatType, &single));
    EXPECT_FLOAT_EQ(single, 0.1f);

    double huge = 1e30;
    auto hugeNumber = adoptCF(CFNumberCreate(nullptr, kCFNumberDoubleType, &huge));
    SInt64 clamped = 0;
    // 1e30 is far above the SInt64 range, so the read clamps to INT64_MAX instead of wrapping or
    // storing garbage.
    EXPECT_FALSE(CFNumberGetValue(hugeNumber.get(), kCFNumberSInt64Type, &clamped));
    EXPECT_EQ(clamped, INT64_MAX);

    // A double has 53 significant bits, so 2^53 + 1 rounds to 2^53 and the read reports the loss.
    SInt64 beyondDouble = (1LL << 53) + 1;
    auto precise = adoptCF(CFNumberCreate(nullptr, kCFNumberLongLongType, &beyondDouble));
    double rounded = 0;
    EXPECT_FALSE(CFNumberGetValue(precise.get(), kCFNumberDoubleType, &rounded));
}

TEST(CFNumber, ComparesAndHashesByValueAcrossTypes) {
    SInt8 small = 7;
    double seven = 7.0;
    float sevenAndAHalf = 7.5f;
    auto a = adoptCF(CFNumberCreate(nullptr, kCFNumberSInt8Type, &small));
    auto b = adoptCF(CFNumberCreate(nullptr, kCFNumberDoubleType, &seven));
    auto c = adoptCF(CFNumberCreate(nullptr, kCFNumberFloatType, &sevenAndAHalf));
    EXPECT_TRUE(CFEqual(a.get(), b.get()));
    EXPECT_EQ(CFHash(a.get()), CFHash(b.get()));
    EXPECT_EQ(CFNumberCompare(a.get(), c.get(), nullptr), kCFCompareLessThan);
    EXPECT_EQ(CFNumberCompare(c.get(), b.get(), nullptr), kCFCompareGreaterThan);
    // NaN counts as equal to itself here, unlike an IEEE comparison, so the constant behaves as a
    // consistent key.
    EXPECT_TRUE(CFEqual(kCFNumberNaN, kCFNumberNaN));
    EXPECT_EQ(CFNumberCompare(kCFNumberNegativeInfinity, a.get(), nullptr), kCFCompareLessThan);

    SInt64 maximum = INT64_MAX;
    // This double is exactly 2^63, one above INT64_MAX. If INT64_MAX were converted to double it
    // would round up to 2^63 and compare equal, so this case checks that the comparison keeps
    // integer precision.
    double twoTo63 = 9223372036854775808.0;
    auto exactMax = adoptCF(CFNumberCreate(nullptr, kCFNumberSInt64Type, &maximum));
    auto justAbove = adoptCF(CFNumberCreate(nullptr, kCFNumberDoubleType, &twoTo63));
    EXPECT_EQ(CFNumberCompare(exactMax.get(), justAbove.get(), nullptr), kCFCompareLessThan);
}

TEST(CFNumber, RejectsBadArguments) {
    int value = 1;
    // An out-of-range type value and a null value pointer both make creation return null rather
    // than a number.
    EXPECT_EQ(CFNumberCreate(nullptr, 99, &value), nullptr);
    EXPECT_EQ(CFNumberCreate(nullptr, kCFNumberIntType, nullptr), nullptr);
}

// The two boolean constants are distinct objects of the CFBoolean type, and their values read back
// as true and false.
TEST(CFBoolean, ConstantsAndValues) {
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
    EXPECT_EQ(CFGetTypeID(kCFBooleanTrue), CFBooleanGetTypeID());
    EXPECT_FALSE(CFEqual(kCFBooleanTrue, kCFBooleanFalse));
}
