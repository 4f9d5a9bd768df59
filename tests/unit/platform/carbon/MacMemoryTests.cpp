// MacMemoryTests.cpp - handles and pointers: sizes, growth, locking and the MemError status.
#include <Carbon/MacMemory.h>

#include <gtest/gtest.h>

#include <cstring>

// NewHandleClear must zero-fill, and each resize must keep the leading bytes: growing from 4 to
// 4096 keeps "abcd" even if the block moves, and shrinking to 2 keeps "ab".
TEST(MacMemory, HandleKeepsContentsWhenResized) {
    Handle h = NewHandleClear(4);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 4);
    EXPECT_EQ(std::memcmp(*h, "\0\0\0\0", 4), 0);
    std::memcpy(*h, "abcd", 4);

    SetHandleSize(h, 4096);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetHandleSize(h), 4096);
    EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);

    SetHandleSize(h, 2);
    EXPECT_EQ(GetHandleSize(h), 2);
    EXPECT_EQ(std::memcmp(*h, "ab", 2), 0);
    DisposeHandle(h);
}

TEST(MacMemory, LockedHandleDoesNotMove) {
    Handle h = NewHandle(8);
    ASSERT_NE(h, nullptr);
    // A locked handle may not be moved, so growing it from 8 bytes to 1 MiB must fail with
    // memFullErr and leave both the master pointer and the size as they were.
    HLock(h);
    Ptr before = *h;
    SetHandleSize(h, 1 << 20);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(*h, before);
    EXPECT_EQ(GetHandleSize(h), 8);
    SetHandleSize(h, 4); // shrinking never moves
    EXPECT_EQ(MemError(), noErr);
    HUnlock(h);
    // Once unlocked, the same growth to 1 MiB succeeds.
    SetHandleSize(h, 1 << 20);
    EXPECT_EQ(MemError(), noErr);
    DisposeHandle(h);
}

TEST(MacMemory, ErrorsAndEmptyBlocks) {
    // A size of -1 is refused as memFullErr, and a null handle reports size 0 with nilHandleErr;
    // disposing null handles or pointers must do nothing.
    EXPECT_EQ(NewHandle(-1), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(GetHandleSize(nullptr), 0);
    EXPECT_EQ(MemError(), nilHandleErr);
    DisposeHandle(nullptr);
    DisposePtr(nullptr);

    Handle empty = NewHandle(0);
    ASSERT_NE(empty, nullptr);
    // A zero-length handle is still a real handle with a non-null master pointer.
    EXPECT_NE(*empty, nullptr);
    EXPECT_EQ(GetHandleSize(empty), 0);
    DisposeHandle(empty);
}

TEST(MacMemory, PointersAndCopies) {
    Ptr p = NewPtrClear(16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetPtrSize(p), 16);
    BlockMoveData("hello", p, 6);
    BlockMoveData(p, p + 1, 6); // overlapping
    // Copying 6 bytes onto itself one byte further on leaves "hello" and its terminator at p + 1
    // only if the overlap is handled.
    EXPECT_STREQ(p + 1, "hello");

    Handle h = nullptr;
    EXPECT_EQ(PtrToHand(p + 1, &h, 6), noErr);
    Handle original = h;
    // HandToHand replaces h with a new handle holding a copy, so the original and the copy are
    // each disposed.
    EXPECT_EQ(HandToHand(&h), noErr);
    EXPECT_NE(h, original);
    EXPECT_STREQ(*h, "hello");
    EXPECT_EQ(GetHandleSize(h), 6);
    DisposeHandle(original);
    DisposeHandle(h);
    DisposePtr(p);
}
