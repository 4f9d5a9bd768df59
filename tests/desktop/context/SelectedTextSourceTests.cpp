// SelectedTextSourceTests.cpp - the built-in text source: the front application's own PRIMARY selection,
// asked for only in the text-preferring pass and only from the application in front.
#include "KeyvaneAgentDelegate.h"
#include "SelectedTextContext.h"

#include <XvfbDisplay.h>

// After the test framework: the X headers' macros (None, Bool) would spoil its templates.
#include <SelectionOwner.h>

#include <AE/AEDataModel.h>
#include <AE/AEDescOwner.h>
#include <Carbon/Processes.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using testsupport::Answer;
using testsupport::SelectionOwner;

std::u16string unitsOf(const AEDesc& desc) {
    std::u16string units(static_cast<size_t>(AEGetDescDataSize(&desc)) / 2, u'\0');
    AEGetDescData(&desc, units.data(), static_cast<Size>(units.size() * 2));
    return units;
}

class SelectedTextSourceTest : public ::testing::Test {
  protected:
    void SetUp() override { KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::openbox); }

    // The test process in front: its window is mapped and the window manager names it active.
    bool waitUntilWeAreInFront(ProcessSerialNumber* front) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            pid_t pid = 0;
            if (GetFrontProcess(front) == noErr && GetProcessPID(front, &pid) == noErr && pid == getpid())
                return true;
            std::this_thread::sleep_for(
                std::chrono::milliseconds(20)); // between looks, not a wait for a result
        }
        return false;
    }

    void contextOfFront(const ProcessSerialNumber& front, bool prefersText, AEDesc* context) {
        CFStringRef name = nullptr;
        ASSERT_EQ(CopyProcessName(&front, &name), noErr);
        auto frontName = adoptCF(name);
        EXPECT_EQ(m_delegate.createContext(context, frontName.get(), &front, prefersText), noErr);
    }

    KeyvaneAgentDelegate m_delegate;
};

TEST_F(SelectedTextSourceTest, TheFrontApplicationsSelectionIsTheTextWhenTextIsPreferred) {
    SelectionOwner owner("Grüße aus der Auswahl", Answer::inOneGo, true);
    ASSERT_TRUE(owner.owns());
    ProcessSerialNumber front = {0, 0};
    ASSERT_TRUE(waitUntilWeAreInFront(&front));

    AEDescOwner text;
    contextOfFront(front, true, text.get());
    EXPECT_EQ(text.type(), typeUnicodeText);
    EXPECT_EQ(unitsOf(*text.get()), u"Grüße aus der Auswahl");

    // With files preferred the selection waits for the caller's second pass, which prefers text: an
    // application's own text script, when it has one, must come first.
    AEDescOwner files;
    contextOfFront(front, false, files.get());
    EXPECT_EQ(files.type(), typeNull);
}

TEST_F(SelectedTextSourceTest, AHungOwnerCostsThePressNoMoreThanItsBoundAndOneLine) {
    SelectionOwner owner("never handed over", Answer::never, true);
    ASSERT_TRUE(owner.owns());
    ProcessSerialNumber front = {0, 0};
    ASSERT_TRUE(waitUntilWeAreInFront(&front));

    AEDescOwner text;
    testing::internal::CaptureStderr();
    auto start = std::chrono::steady_clock::now();
    contextOfFront(front, true, text.get());
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text.type(), typeNull);
    EXPECT_GE(took.count(), kSelectedTextTimeout * 0.9) << "the owner had its full time";
    EXPECT_LT(took.count(), kSelectedTextTimeout + 0.5);
    EXPECT_NE(errors.find("did not hand over its text in time"), std::string::npos) << errors;
}

} // namespace
