// QuillpickRequestTests.cpp - asking the helper inside a GTK application for its selection, as the agent
// does.
#include "SelectionAppProcess.h"

#include <XvfbDisplay.h>

#include <Carbon/Processes.h>
#include <CoreFoundation/CFMessagePort.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using quillpicktest::SelectionAppProcess;

// The port name the agent forms for a process: its Process Manager name and both serial-number halves.
CFRetainPtr<CFStringRef> helperPortName(pid_t pid) {
    ProcessSerialNumber psn = {0, 0};
    if (GetProcessForPID(pid, &psn) != noErr)
        return nullptr;
    CFStringRef name = nullptr;
    if (CopyProcessName(&psn, &name) != noErr)
        return nullptr;
    auto processName = adoptCF(name);
    return adoptCF(CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("Quillpick for %@-%u_%u"),
                                            processName.get(), static_cast<unsigned>(psn.highLongOfPSN),
                                            static_cast<unsigned>(psn.lowLongOfPSN)));
}

// The helper registers its port once the application's main loop runs: try until it is there.
CFRetainPtr<CFMessagePortRef> connectToHelper(pid_t pid) {
    auto name = helperPortName(pid);
    if (!name)
        return nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto port = adoptCF(CFMessagePortCreateRemote(kCFAllocatorDefault, name.get())))
            return port;
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // between tries, not a wait for a result
    }
    return nullptr;
}

struct Reply {
    SInt32 status = -100;
    std::optional<std::vector<UInt8>> bytes; // nullopt: no data
};

Reply request(CFMessagePortRef port, SInt32 messageID, CFDataRef data = nullptr) {
    Reply reply;
    CFDataRef returned = nullptr;
    reply.status =
        CFMessagePortSendRequest(port, messageID, data, 1.0, 10.0, kCFRunLoopDefaultMode, &returned);
    if (auto owned = adoptCF(returned)) {
        const UInt8* bytes = CFDataGetBytePtr(owned.get());
        reply.bytes = std::vector<UInt8>(bytes, bytes + CFDataGetLength(owned.get()));
    }
    return reply;
}

// The text after a byte-order mark in this host's order; nullopt when the mark is missing or the
// length is odd.
std::optional<std::u16string> decodeHostOrderText(const std::vector<UInt8>& bytes) {
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return std::nullopt;
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), bytes.size());
    if (units.front() != u'\uFEFF')
        return std::nullopt;
    return units.substr(1);
}

class QuillpickRequestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::openbox);
        m_app = std::make_unique<SelectionAppProcess>();
        ASSERT_TRUE(m_app->running());
        ASSERT_EQ(m_app->nextLine(), "active");
        m_port = connectToHelper(m_app->pid());
        ASSERT_TRUE(m_port) << "the helper's port never appeared";
    }

    std::unique_ptr<SelectionAppProcess> m_app;
    CFRetainPtr<CFMessagePortRef> m_port;
};

TEST_F(QuillpickRequestTest, RepliesWithTheFocusedWidgetsSelection) {
    struct Case {
        const char* command;
        std::u16string expected;
    };
    const Case cases[] = {
        {"entry 0 -1 abc", u"abc"},
        {"entry 2 5 naïve café", u"ïve"},
        {"entry 1 3 a\U0001F600b", u"\U0001F600b"}, // a character outside the BMP goes as a surrogate pair
        {"text 6 -1 hello wörld", u"wörld"},
        {"label 0 2 日本語", u"日本"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.command);
        ASSERT_EQ(m_app->command(testCase.command), "done");
        Reply reply = request(m_port.get(), 0);
        EXPECT_EQ(reply.status, kCFMessagePortSuccess);
        ASSERT_TRUE(reply.bytes.has_value());
        EXPECT_EQ(decodeHostOrderText(*reply.bytes), testCase.expected);
    }
}

TEST_F(QuillpickRequestTest, SelectionGoesAsUTF16InHostOrderAfterAByteOrderMark) {
    ASSERT_EQ(m_app->command("entry 0 -1 abc"), "done");
    Reply reply = request(m_port.get(), 0);
    ASSERT_TRUE(reply.bytes.has_value());
    const UInt16 units[] = {0xFEFF, 'a', 'b', 'c'};
    std::vector<UInt8> expected(sizeof units);
    std::memcpy(expected.data(), units, sizeof units);
    EXPECT_EQ(*reply.bytes, expected);
}

TEST_F(QuillpickRequestTest, NoDataWithoutASelectionToHandOver) {
    const char* const commands[] = {
        "entry 2 2 abc", // a caret only
        "text 1 1 xyz", "label 0 0 plain",
        "button", // a widget that has no text to give
        // Secrets stay in the application, selected or not.
        "hidden 0 -1 s3cret", "password 0 -1 s3cret", "pin 0 -1 1234", "text-password 0 -1 s3cret",
        "hide", // no active window at all
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        ASSERT_EQ(m_app->command(command), "done");
        Reply reply = request(m_port.get(), 0);
        EXPECT_EQ(reply.status, kCFMessagePortSuccess);
        EXPECT_FALSE(reply.bytes.has_value());
    }
}

// While a hot key is down the agent's grab holds the keyboard, and GTK counts none of the application's
// windows active; the window the window manager calls active still answers.
TEST_F(QuillpickRequestTest, AnswersWhileAnotherClientGrabsTheKeyboard) {
    ASSERT_EQ(m_app->command("entry 0 -1 grabbed"), "done");
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(
        XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime),
        GrabSuccess);
    XSync(display, False);
    EXPECT_EQ(m_app->command("inactive"), "done");
    Reply reply = request(m_port.get(), 0);
    XUngrabKeyboard(display, CurrentTime);
    XCloseDisplay(display);
    EXPECT_EQ(reply.status, kCFMessagePortSuccess);
    ASSERT_TRUE(reply.bytes.has_value());
    EXPECT_EQ(decodeHostOrderText(*reply.bytes), u"grabbed");
}

TEST_F(QuillpickRequestTest, EveryMessageIsTheSameRequest) {
    ASSERT_EQ(m_app->command("entry 0 -1 same"), "done");
    const UInt8 someBytes[] = {1, 2, 3, 4, 5};
    auto data = adoptCF(CFDataCreate(kCFAllocatorDefault, someBytes, sizeof someBytes));
    Reply plain = request(m_port.get(), 0);
    Reply other = request(m_port.get(), 5, data.get());
    EXPECT_EQ(other.status, kCFMessagePortSuccess);
    ASSERT_TRUE(plain.bytes.has_value());
    EXPECT_EQ(other.bytes, plain.bytes);
}

TEST_F(QuillpickRequestTest, RequestsLeaveTheUsersClipboardAlone) {
    ASSERT_EQ(m_app->command("entry 0 -1 first"), "done");
    EXPECT_TRUE(request(m_port.get(), 0).bytes.has_value());
    ASSERT_EQ(m_app->command("text 0 -1 second"), "done");
    EXPECT_TRUE(request(m_port.get(), 0).bytes.has_value());
    EXPECT_EQ(m_app->command("clipboard"), "clipboard:the user's clipboard");
}

} // namespace
