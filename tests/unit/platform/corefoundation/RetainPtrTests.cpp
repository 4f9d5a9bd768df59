// RetainPtrTests.cpp - the RAII holder: exact retain counts after adopt, copy, move, leak and out-parameters.
#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <utility>

namespace {
// A "create into" function in the style of the platform's out-parameter creators.
void createInto(CFMutableStringRef* out) {
    *out = CFStringCreateMutable(nullptr, 0);
}
} // namespace

TEST(CFRetainPtr, AdoptCopyMoveAndLeak) {
    CFMutableStringRef raw = CFStringCreateMutable(nullptr, 0);
    {
        auto adopted = adoptCF(raw);
        EXPECT_EQ(CFGetRetainCount(raw), 1);
        CFRetainPtr<CFMutableStringRef> copy = adopted;
        EXPECT_EQ(CFGetRetainCount(raw), 2);
        CFRetainPtr<CFMutableStringRef> moved = std::move(copy);
        EXPECT_EQ(CFGetRetainCount(raw), 2);
        EXPECT_FALSE(copy);
        EXPECT_TRUE(moved == adopted);
        auto retained = retainPtr(raw);
        EXPECT_EQ(CFGetRetainCount(raw), 3);
        retained = moved; // copy-assign onto the same object
        EXPECT_EQ(CFGetRetainCount(raw), 3);
        retained = nullptr;
        EXPECT_EQ(CFGetRetainCount(raw), 2);
        CFMutableStringRef leaked = moved.leakRef();
        EXPECT_EQ(leaked, raw);
        EXPECT_EQ(CFGetRetainCount(raw), 2);
        CFRelease(leaked);
    }
    // `adopted` gave back the last reference; ASan would report a leak or a double free here.
}

TEST(CFRetainPtr, MoveAssignReleasesTheOldObject) {
    auto first = adoptCF(CFStringCreateMutable(nullptr, 0));
    auto second = adoptCF(CFStringCreateMutable(nullptr, 0));
    CFMutableStringRef firstRaw = first.get();
    CFRetain(firstRaw);
    first = std::move(second);
    EXPECT_EQ(CFGetRetainCount(firstRaw), 1);
    CFRelease(firstRaw);
    EXPECT_EQ(CFGetRetainCount(first.get()), 1);
}

TEST(CFRetainPtr, OutParameterAdoptsTheCreatedObject) {
    CFRetainPtr<CFMutableStringRef> holder;
    createInto(&holder.outPtr());
    ASSERT_TRUE(holder);
    EXPECT_EQ(CFGetRetainCount(holder.get()), 1);
    // Cleared, the holder may be filled in again.
    holder = nullptr;
    createInto(&holder.outPtr());
    EXPECT_EQ(CFGetRetainCount(holder.get()), 1);
}

// Filling in a holder that owns a reference would leak it: that is stopped at the call.
TEST(CFRetainPtrDeathTest, OutParameterIntoAHolderThatOwnsAReferenceStops) {
    CFRetainPtr<CFMutableStringRef> holder = adoptCF(CFStringCreateMutable(nullptr, 0));
    EXPECT_DEATH(createInto(&holder.outPtr()), "still owns a reference");
}

TEST(CFRetainPtr, ConvertsFromAMoreSpecificHolder) {
    auto mutableString = adoptCF(CFStringCreateMutable(nullptr, 0));
    CFRetainPtr<CFStringRef> copied = mutableString;
    EXPECT_EQ(CFGetRetainCount(copied.get()), 2);
    CFRetainPtr<CFTypeRef> moved = std::move(mutableString);
    EXPECT_FALSE(mutableString);
    EXPECT_EQ(CFGetRetainCount(moved.get()), 2);
}
