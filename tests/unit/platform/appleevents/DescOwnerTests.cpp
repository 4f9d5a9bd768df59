// DescOwnerTests.cpp - the descriptor holder: adopt, move, release and the out-parameter entry.
#include <AE/AE.h>

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace {
AEDesc textDesc(const char* text) {
    AEDesc desc{typeNull, nullptr};
    AECreateDesc(typeUTF8Text, text, static_cast<Size>(std::strlen(text)), &desc);
    return desc;
}
} // namespace

// ASan reports a descriptor that a holder failed to dispose of, or disposed of twice.
TEST(AEDescOwner, AdoptMoveReleaseAndReset) {
    AEDesc raw = textDesc("one");
    AEDescOwner first = adoptDesc(raw);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get()->dataHandle, raw.dataHandle);

    AEDescOwner second = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(first.type(), static_cast<DescType>(typeNull));
    EXPECT_EQ(second.get()->dataHandle, raw.dataHandle);

    AEDescOwner third = adoptDesc(textDesc("two"));
    third = std::move(second); // disposes of "two"
    EXPECT_EQ(third.get()->dataHandle, raw.dataHandle);

    AEDesc handed = third.release();
    EXPECT_FALSE(third);
    EXPECT_EQ(handed.dataHandle, raw.dataHandle);
    AEDisposeDesc(&handed);

    third.adopt(textDesc("three"));
    EXPECT_EQ(third.type(), static_cast<DescType>(typeUTF8Text));
    third.reset();
    EXPECT_FALSE(third);
}

TEST(AEDescOwner, InitializeIntoAnEmptyHolderTakesTheResult) {
    AEDescOwner list;
    ASSERT_EQ(AECreateList(nullptr, 0, false, list.initializeInto()), noErr);
    EXPECT_EQ(list.type(), static_cast<DescType>(typeAEList));
    list.reset();
    // Once reset, the holder may be filled in again.
    ASSERT_EQ(AECreateList(nullptr, 0, true, list.initializeInto()), noErr);
    EXPECT_EQ(list.type(), static_cast<DescType>(typeAERecord));
}

TEST(AEDescOwnerDeathTest, InitializeIntoAHolderThatOwnsADescriptorStops) {
    AEDescOwner owner = adoptDesc(textDesc("kept"));
    EXPECT_DEATH(AECreateList(nullptr, 0, false, owner.initializeInto()), "still owns a descriptor");
}
