// SelectedTextTests.cpp - the selected text of a process from the primary selection: whose it is, how it is
// converted, and how long an owner may keep the caller waiting.
#include <XvfbDisplay.h>

// After the test framework: the X headers' macros (None, Bool) would spoil its templates.
#include <SelectionOwner.h>

#include <Carbon/Processes.h>
#include <Carbon/SelectedText.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFStringUTF8.h>

#include <chrono>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::Answer;
using testsupport::SelectionOwner;

// The answer's text, "(none)" for no string at all.
std::string utf8Of(CFStringRef string) {
    return string ? CFStringToUTF8(string) : "(none)";
}

class SelectedTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::none);
        ASSERT_EQ(GetCurrentProcess(&self), noErr);
    }

    // The owner is a thread of this process answering through the X server: on a loaded machine either
    // may be kept from running for a while, so a test that wants the answer gives it seconds. Only the
    // tests of the time-out itself name a short one.
    OSStatus copy(const ProcessSerialNumber& process, std::string* text, double timeout = 2.0) {
        CFStringRef copied = nullptr;
        OSStatus status = CopyProcessSelectedText(&process, timeout, &copied);
        CFRetainPtr<CFStringRef> owned = adoptCF(copied);
        *text = utf8Of(copied);
        return status;
    }

    ProcessSerialNumber self = {0, 0};
};

TEST_F(SelectedTextTest, TheOwnersTextComesInWhicheverEncodingItOffers) {
    std::string large;
    while (large.size() < 300 * 1024)
        large += "line " + std::to_string(large.size()) + " with ünïcödé\n";
    struct Case {
        const char* name;
        std::string text;
        Answer answer;
    } cases[] = {
        {"UTF-8", "Grüße, 世界 \U0001F600", Answer::inOneGo},
        {"Latin-1 when UTF-8 is refused", "café crème", Answer::latin1Only},
        {"a trailing zero byte is not text", "abc", Answer::withTrailingNul},
        {"in parts, larger than one request carries", large, Answer::inParts},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SelectionOwner owner(testCase.text, testCase.answer);
        ASSERT_TRUE(owner.owns());
        std::string text;
        EXPECT_EQ(copy(self, &text, 2.0), noErr);
        EXPECT_EQ(text, testCase.text);
    }
}

TEST_F(SelectedTextTest, ASelectionOfAnotherProcessIsNotThisOnes) {
    SelectionOwner owner("belongs to the test process", Answer::inOneGo);
    ASSERT_TRUE(owner.owns());
    ProcessSerialNumber parent = {0, 0};
    ASSERT_EQ(GetProcessForPID(getppid(), &parent), noErr);
    std::string text;
    EXPECT_EQ(copy(parent, &text), noScrapErr);
    EXPECT_EQ(text, "(none)");
}

TEST_F(SelectedTextTest, NothingSelectedOrNothingToSayGivesNoText) {
    {
        SelectionOwner owner("", Answer::inOneGo);
        std::string text;
        EXPECT_EQ(copy(self, &text), noTypeErr) << "an empty selection is no text";
    }
    // The owner's window went with its connection: nobody owns the selection now.
    std::string text;
    EXPECT_EQ(copy(self, &text), noScrapErr);
}

TEST_F(SelectedTextTest, AHungOwnerCostsNoMoreThanTheTimeOut) {
    SelectionOwner owner("never sent", Answer::never);
    ASSERT_TRUE(owner.owns());
    for (double timeout : {0.1, 0.25}) {
        auto start = std::chrono::steady_clock::now();
        std::string text;
        EXPECT_EQ(copy(self, &text, timeout), errAETimeout);
        std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited.count(), timeout);
        EXPECT_LT(waited.count(), timeout + 0.5) << "waited " << waited.count() << " s";
    }
}

// An owner built on a toolkit pays for every requestor window it has not seen yet; one that was
// answered serves the next request, one whose answer did not come in time is given up.
TEST_F(SelectedTextTest, ARequestorWindowIsKeptOnlyWhileItsAnswersCameInTime) {
    std::vector<Window> answered;
    for (Answer answer : {Answer::inOneGo, Answer::latin1Only, Answer::inParts}) {
        SelectionOwner owner(answer == Answer::inParts ? std::string(10000, 'x') : "kept", answer);
        ASSERT_TRUE(owner.owns());
        std::string text;
        EXPECT_EQ(copy(self, &text, 2.0), noErr);
        auto requestors = owner.requestors();
        answered.insert(answered.end(), requestors.begin(), requestors.end());
    }
    ASSERT_GE(answered.size(), 4u); // Latin-1 only: UTF-8 refused, then STRING
    for (Window requestor : answered)
        EXPECT_EQ(requestor, answered.front());

    SelectionOwner late("answer", Answer::late);
    ASSERT_TRUE(late.owns());
    std::string text;
    EXPECT_EQ(copy(self, &text, 0.1), errAETimeout);
    // The first request's answer comes while the second waits; it must not be taken for the second's.
    EXPECT_EQ(copy(self, &text, 2.0), noErr);
    EXPECT_EQ(text, "answer 2");
    auto requestors = late.requestors();
    ASSERT_EQ(requestors.size(), 2u);
    EXPECT_EQ(requestors[0], answered.front());
    EXPECT_NE(requestors[1], requestors[0]);
}

TEST_F(SelectedTextTest, BadArgumentsAreRefused) {
    CFStringRef text = reinterpret_cast<CFStringRef>(1);
    EXPECT_EQ(CopyProcessSelectedText(nullptr, 0.25, &text), paramErr);
    EXPECT_EQ(CopyProcessSelectedText(&self, 0.25, nullptr), paramErr);
    EXPECT_EQ(CopyProcessSelectedText(&self, 0, &text), paramErr);
    EXPECT_EQ(text, nullptr);
    ProcessSerialNumber none = {0, kNoProcess};
    EXPECT_EQ(CopyProcessSelectedText(&none, 0.25, &text), procNotFound);
}

} // namespace
