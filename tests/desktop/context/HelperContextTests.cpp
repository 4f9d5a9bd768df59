// HelperContextTests.cpp - the selected text of a real GTK application, through its helper, as the agent's
// context.
#include "KeyvaneAgentDelegate.h"
#include "SelectionAppProcess.h"

#include <XvfbDisplay.h>

#include <AE/AEDataModel.h>
#include <AE/AEDescOwner.h>
#include <Carbon/Processes.h>
#include <CoreFoundation/CFMessagePort.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

using quillpicktest::SelectionAppProcess;

std::u16string unitsOf(const AEDesc& desc) {
    std::u16string units(static_cast<size_t>(AEGetDescDataSize(&desc)) / 2, u'\0');
    AEGetDescData(&desc, units.data(), static_cast<Size>(units.size() * 2));
    return units;
}

class HelperContextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::openbox);
        m_app = std::make_unique<SelectionAppProcess>();
        ASSERT_TRUE(m_app->running());
        ASSERT_EQ(m_app->nextLine(), "active");
        ASSERT_EQ(GetProcessForPID(m_app->pid(), &m_appPSN), noErr);
        ASSERT_TRUE(waitForHelper()) << "the helper's port never appeared";
    }

    // The helper opens its port once the application's main loop runs; until then there is nothing to ask.
    bool waitForHelper() {
        CFStringRef name = nullptr;
        if (CopyProcessName(&m_appPSN, &name) != noErr)
            return false;
        auto processName = adoptCF(name);
        auto portName = adoptCF(CFStringCreateWithFormat(
            kCFAllocatorDefault, nullptr, CFSTR("Quillpick for %@-%u_%u"), processName.get(),
            static_cast<unsigned>(m_appPSN.highLongOfPSN), static_cast<unsigned>(m_appPSN.lowLongOfPSN)));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (adoptCF(CFMessagePortCreateRemote(kCFAllocatorDefault, portName.get())))
                return true;
            std::this_thread::sleep_for(
                std::chrono::milliseconds(20)); // between tries, not a wait for a result
        }
        return false;
    }

    bool waitUntilInFront(ProcessSerialNumber* front) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            Boolean same = false;
            if (GetFrontProcess(front) == noErr && SameProcess(front, &m_appPSN, &same) == noErr && same)
                return true;
            std::this_thread::sleep_for(
                std::chrono::milliseconds(20)); // between tries, not a wait for a result
        }
        return false;
    }

    // What a hot key would get now: the front process and its name, as the callers take them.
    void contextOfFrontApp(bool prefersText, AEDesc* context) {
        // The toolkit can call the window active before the window manager has named it the active
        // window on the root window, which is what the front process is read from.
        ProcessSerialNumber front = {0, 0};
        ASSERT_TRUE(waitUntilInFront(&front)) << "the application never came to the front";
        CFStringRef name = nullptr;
        ASSERT_EQ(CopyProcessName(&front, &name), noErr);
        auto frontName = adoptCF(name);
        EXPECT_EQ(m_delegate.createContext(context, frontName.get(), &front, prefersText), noErr);
    }

    std::unique_ptr<SelectionAppProcess> m_app;
    ProcessSerialNumber m_appPSN = {0, 0};
    KeyvaneAgentDelegate m_delegate;
};

TEST_F(HelperContextTest, TheSelectedTextBecomesAUnicodeTextContext) {
    struct Case {
        const char* command;
        bool prefersText;
        std::u16string text;
    } cases[] = {
        {"entry 0 -1 hello", true, u"hello"},
        // No provider script: files preferred still get the text.
        {"text 6 -1 hello wörld", false, u"wörld"},
        {"label 0 2 日本語", true, u"日本"},
        {"entry 1 3 a\U0001F600b", true, u"\U0001F600b"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.command);
        ASSERT_EQ(m_app->command(testCase.command), "done");
        AEDescOwner context;
        contextOfFrontApp(testCase.prefersText, context.get());
        EXPECT_EQ(context.type(), typeUnicodeText);
        EXPECT_EQ(unitsOf(*context.get()), testCase.text) << "no byte-order mark, host order";
    }
}

TEST_F(HelperContextTest, NoSelectionGivesNoContext) {
    for (const char* command : {"entry 2 2 abc", "button"}) {
        SCOPED_TRACE(command);
        ASSERT_EQ(m_app->command(command), "done");
        AEDescOwner context;
        testing::internal::CaptureStderr();
        contextOfFrontApp(true, context.get());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(context.type(), typeNull);
        EXPECT_EQ(context.get()->dataHandle, nullptr);
    }
}

} // namespace
