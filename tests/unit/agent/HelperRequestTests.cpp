// HelperRequestTests.cpp - CreateQuillpickContext against a stand-in helper: replies, marks, silence and
// time-outs.
#include "ContextTestSupport.h"
#include "FakeHelper.h"
#include "QuillpickContext.h"

#include <AE/AEDescOwner.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace contexttest;

namespace {

class HelperRequestTest : public ::testing::Test {
  protected:
    // No display, so the front serial number is the same unknown one for the agent and the stand-in.
    void SetUp() override { unsetenv("DISPLAY"); }

    testsupport::TempHome m_home; // a private ports folder
};

// Swaps the two bytes of a unit; e.g. 0xFEFF becomes 0xFFFE.
UInt16 swapped(UInt16 unit) {
    return static_cast<UInt16>((unit >> 8) | (unit << 8));
}

// Appends one byte, giving a reply of odd length.
std::vector<UInt8> plus(std::vector<UInt8> bytes, UInt8 last) {
    bytes.push_back(last);
    return bytes;
}

TEST_F(HelperRequestTest, TheReplyBecomesUnicodeTextWithoutAMarkInOurOrder) {
    // A mark in the other byte order; it must be kept, because only a host-order mark is removed.
    const char16_t otherOrderMark = static_cast<char16_t>(swapped(0xFEFF));
    struct Case {
        const char* what;
        std::vector<UInt8> reply;
        std::vector<UInt8> context;
    } cases[] = {
        {"mark and text", hostBytes(u"\uFEFFabc"), hostBytes(u"abc")},
        {"text without a mark", hostBytes(u"abc"), hostBytes(u"abc")},
        {"a mark in the other order stays", hostBytes(std::u16string(1, otherOrderMark) + u"ab"),
         hostBytes(std::u16string(1, otherOrderMark) + u"ab")},
        {"only the mark", hostBytes(u"\uFEFF"), {}},
        {"one byte, not looked at", {0xFF}, {0xFF}},
        {"a mark not at the start stays", hostBytes(u"a\uFEFF"), hostBytes(u"a\uFEFF")},
        {"odd length after the mark", plus(hostBytes(u"\uFEFF"), 0x61), {0x61}},
    };
    // Built from host-order units, the cases hold on hosts of either byte order.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // Each case makes a new helper under the same name; the previous case's port is
        // invalidated when its helper goes out of scope.
        FakeHelper helper("Writer", testCase.reply);
        ASSERT_TRUE(helper.serving());
        AEDescOwner context;
        CreateQuillpickContext(CFSTR("Writer"), context.get());
        EXPECT_EQ(context.type(), typeUnicodeText);
        EXPECT_EQ(bytesOf(*context.get()), testCase.context);
        EXPECT_EQ(helper.requestCount(), 1);
    }
}

TEST_F(HelperRequestTest, NoPortOrNoDataIsSilentAndLeavesTheContext) {
    FakeHelper silent("Quiet", std::nullopt);
    ASSERT_TRUE(silent.serving());
    // "Quiet" reaches a port that replies with no data, and "NoHelperHere" reaches no port; both
    // write nothing to stderr and leave the descriptor's type and handle as they were.
    for (CFStringRef name : {CFSTR("Quiet"), CFSTR("NoHelperHere")}) {
        AEDescOwner earlier;
        ASSERT_EQ(AECreateDesc(typeUTF8Text, "kept", 4, earlier.initializeInto()), noErr);
        AEDesc context = *earlier.get();
        testing::internal::CaptureStderr();
        CreateQuillpickContext(name, &context);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(context.descriptorType, typeUTF8Text);
        EXPECT_EQ(context.dataHandle, earlier.get()->dataHandle);
    }
    // Only the request to "Quiet" reached a port.
    EXPECT_EQ(silent.requestCount(), 1);
}

TEST_F(HelperRequestTest, MissingArgumentsAskNobody) {
    FakeHelper helper("Writer", hostBytes(u"\uFEFFabc"));
    ASSERT_TRUE(helper.serving());
    // With a null descriptor or a null name, no request is sent at all.
    CreateQuillpickContext(CFSTR("Writer"), nullptr);
    AEDescOwner context;
    CreateQuillpickContext(nullptr, context.get());
    EXPECT_EQ(context.type(), typeNull);
    EXPECT_EQ(helper.requestCount(), 0);
}

TEST_F(HelperRequestTest, AHelperThatDoesNotAnswerCostsOneLineAndNoContext) {
    FakeHelper helper("Busy", hostBytes(u"\uFEFFlate"));
    ASSERT_TRUE(helper.serving());
    helper.holdRequests(); // answered only after the agent has given up
    AEDescOwner context;
    testing::internal::CaptureStderr();
    // The request is held unanswered until after this call returns, so the agent gives up waiting
    // on the helper.
    CreateQuillpickContext(CFSTR("Busy"), context.get());
    std::string errors = testing::internal::GetCapturedStderr();
    // Released only after the call, so the helper thread can answer and be joined.
    helper.release();

    EXPECT_EQ(context.type(), typeNull);
    EXPECT_EQ(context.get()->dataHandle, nullptr);
    const std::string line = "An error ocurred when sending request to Quillpick: -2\n";
    size_t at = errors.find(line);
    ASSERT_NE(at, std::string::npos) << errors;
    EXPECT_EQ(errors.find(line, at + 1), std::string::npos) << "only once: " << errors;
    // The agent's line must be the last thing on stderr, and must appear exactly once.
    EXPECT_EQ(errors.size(), at + line.size()) << "the agent's line comes last: " << errors;
    EXPECT_EQ(helper.requestCount(), 1);
}

} // namespace
