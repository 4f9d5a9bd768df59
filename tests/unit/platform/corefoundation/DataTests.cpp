// DataTests.cpp - byte buffers: copies, growth, replacement and out-of-range requests.
#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// The string is built from the length, so zero bytes inside the data are kept. An empty or
// immutable object only needs a valid byte pointer.
std::string contents(CFDataRef data) {
    return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), size_t(CFDataGetLength(data)));
}
} // namespace

TEST(CFData, MutableEditing) {
    auto data = adoptCF(CFDataCreateMutable(nullptr, 0));
    // An empty mutable buffer must still return a non-null pointer, so code that takes the pointer
    // before appending is valid.
    ASSERT_NE(CFDataGetBytePtr(data.get()), nullptr) << "even empty data has a byte pointer";
    CFDataAppendBytes(data.get(), reinterpret_cast<const UInt8*>("hello world"), 11);
    // Trace: replacing the 5 bytes "hello" with the 3 bytes "bye" shrinks 11 bytes to 9 ("bye
    // world"). Deleting (3, 6) then leaves "bye".
    CFDataReplaceBytes(data.get(), CFRangeMake(0, 5), reinterpret_cast<const UInt8*>("bye"), 3);
    EXPECT_EQ(contents(data.get()), "bye world");
    CFDataDeleteBytes(data.get(), CFRangeMake(3, 6));
    EXPECT_EQ(contents(data.get()), "bye");
    // Growing from 3 to 5 bytes fills the new bytes with zeros.
    CFDataSetLength(data.get(), 5);
    EXPECT_EQ(contents(data.get()), std::string("bye\0\0", 5));
    // The source bytes lie inside the buffer being appended to. The append must read them
    // correctly even if growing moves the storage.
    CFDataAppendBytes(data.get(), CFDataGetBytePtr(data.get()), 3); // from itself
    EXPECT_EQ(contents(data.get()), std::string("bye\0\0bye", 8));
    CFDataDeleteBytes(data.get(), CFRangeMake(6, 5)); // out of range: logged, no change
    EXPECT_EQ(CFDataGetLength(data.get()), 8);
    UInt8 buffer[4] = {9, 9, 9, 9};
    // The range starting at 7 with length 2 runs past the 8-byte end, so nothing is copied and the
    // buffer keeps its 9s.
    CFDataGetBytes(data.get(), CFRangeMake(7, 2), buffer);
    EXPECT_EQ(buffer[0], 9);
}

TEST(CFData, CopiesAndEquality) {
    auto original = adoptCF(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>("abc"), 3));
    auto copy = adoptCF(CFDataCreateCopy(nullptr, original.get()));
    // Copying immutable data returns the same object, retained, and not a new buffer.
    EXPECT_EQ(copy.get(), original.get()) << "an immutable copy is the object itself";
    auto mutableCopy = adoptCF(CFDataCreateMutableCopy(nullptr, 0, original.get()));
    EXPECT_TRUE(CFEqual(mutableCopy.get(), original.get()));
    EXPECT_EQ(CFHash(mutableCopy.get()), CFHash(original.get()));
    CFDataGetMutableBytePtr(mutableCopy.get())[0] = 'X';
    EXPECT_FALSE(CFEqual(mutableCopy.get(), original.get()));
    // Immutable data must give no writable pointer, even through a cast.
    EXPECT_EQ(CFDataGetMutableBytePtr(const_cast<CFMutableDataRef>(original.get())), nullptr);

    auto* owned = static_cast<UInt8*>(std::malloc(2));
    std::memcpy(owned, "hi", 2);
    // kCFAllocatorDefault is passed as the deallocator, so the data takes over the malloc'd buffer
    // and the test does not free it.
    auto adopted = adoptCF(CFDataCreateWithBytesNoCopy(nullptr, owned, 2, kCFAllocatorDefault));
    EXPECT_EQ(contents(adopted.get()), "hi");
}
