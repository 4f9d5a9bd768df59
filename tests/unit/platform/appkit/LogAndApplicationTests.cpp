// LogAndApplicationTests.cpp - NSLog's line, and NSApplicationMain's launch, run loop and termination.
#include "AppKitTestSupport.h"
#include "XvfbDisplay.h"

#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using testsupport::XvfbDisplay;

namespace {

// Standard error redirected into a file while the object lives.
class CapturedStandardError {
  public:
    // stderr is flushed before descriptor 2 moves, so earlier buffered output still goes to the
    // real stream. dup keeps the old descriptor so it can be put back.
    CapturedStandardError() {
        std::fflush(stderr);
        m_saved = dup(2);
        std::FILE* file = std::tmpfile();
        m_file = file;
        dup2(fileno(file), 2);
    }
    ~CapturedStandardError() { restore(); }
    // The stream is restored first, so the flush reaches the file and later output goes back to
    // the terminal. The file is then read from its start.
    std::string text() {
        restore();
        std::rewind(m_file);
        std::string result;
        char buffer[512];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            result.append(buffer, count);
        return result;
    }

  private:
    // m_saved set to -1 makes this a no-op on the second call, since both text and the destructor
    // call it.
    void restore() {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    int m_saved = -1;
    std::FILE* m_file = nullptr;
};

// The expected line holds the short program name followed by "[", then "] " before the formatted
// message. The single newline shows that NSLog(nullptr) writes nothing.
TEST(NSLog, WritesOneLineWithTheProgramAndTheFormattedMessage) {
    CapturedStandardError captured;
    NSLog(CFSTR("KeyvaneAgentDelegate received exception: %@ (%d)"), CFSTR("boom"), 7);
    NSLog(nullptr);
    std::string text = captured.text();
    EXPECT_NE(text.find(std::string(program_invocation_short_name) + "["), std::string::npos) << text;
    EXPECT_NE(text.find("] KeyvaneAgentDelegate received exception: boom (7)\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

// Events go to a vector outside the delegate, so the "destroyed" entry written by the destructor
// survives the delegate.
struct RecordingDelegate : NSApplicationDelegate {
    std::vector<std::string>* events;
    explicit RecordingDelegate(std::vector<std::string>* log) : events(log) {}
    ~RecordingDelegate() override { events->push_back("destroyed"); }
    void applicationWillFinishLaunching() override { events->push_back("willFinish"); }
    void applicationDidFinishLaunching() override {
        events->push_back("didFinish");
        // A default-mode run-loop timer runs in the application's loop; it ends the application.
        CFRunLoopTimerContext context{0, this, nullptr, nullptr, nullptr};
        CFRunLoopTimerRef timer = CFRunLoopTimerCreate(
            nullptr, CFAbsoluteTimeGetCurrent(), 0, 0, 0,
            [](CFRunLoopTimerRef, void* info) {
                static_cast<RecordingDelegate*>(info)->events->push_back("timer");
                NSApp->unhideWithoutActivation();
                NSApp->terminate();
            },
            &context);
        CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopDefaultMode);
        // The run loop holds its own reference to an added timer, so this release does not cancel
        // it.
        CFRelease(timer);
    }
    NSApplicationTerminateReply applicationShouldTerminate() override {
        events->push_back("shouldTerminate");
        return NSTerminateNow;
    }
    void applicationWillTerminate() override { events->push_back("willTerminate"); }
};

TEST(NSApplicationMain, LaunchesRunsTheRunLoopAndTerminates) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    std::vector<std::string> events;
    char name[] = "appkit_tests";
    char* argv[] = {name, nullptr};
    // The factory hands the delegate over in a unique_ptr. The expected "destroyed" entry shows
    // the application deletes it before returning.
    int status = NSApplicationMain(1, argv, [&] { return std::make_unique<RecordingDelegate>(&events); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"willFinish", "didFinish", "timer", "shouldTerminate",
                                                "willTerminate", "destroyed"}));
    ASSERT_EQ(NSApp, NSApplication::sharedApplication());
    // After returning, the shared application is no longer running and has dropped its delegate,
    // so no dangling pointer to it remains.
    EXPECT_FALSE(NSApp->isRunning());
    EXPECT_EQ(NSApp->delegate(), nullptr);
}

TEST(NSApplication, HideAndUnhideWithoutActivationBringBackOnlyTheShownWindows) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    NSApplication* application = NSApplication::sharedApplication();
    NSRef<NSWindow> shown =
        NSWindow::create(NSMakeRect(0, 0, 10, 10), NSBorderlessWindowMask, NSBackingStoreBuffered, true);
    // This window is created but never ordered front. Unhiding must leave it hidden, because only
    // windows shown before the hide come back.
    NSRef<NSWindow> never =
        NSWindow::create(NSMakeRect(0, 0, 10, 10), NSBorderlessWindowMask, NSBackingStoreBuffered, true);
    shown->orderFrontRegardless();
    application->hide();
    EXPECT_TRUE(application->isHidden());
    EXPECT_FALSE(shown->isVisible());
    application->unhideWithoutActivation();
    EXPECT_FALSE(application->isHidden());
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(never->isVisible());
    // A count of 1 shows that hiding and unhiding did not leave an extra reference on the window.
    EXPECT_EQ(shown->retainCount(), 1);

    // The provider has no members; only the pointer that was set is compared.
    struct Provider : NSServicesProvider {
    } provider;
    application->setServicesProvider(&provider);
    EXPECT_EQ(application->servicesProvider(), &provider);
    // The provider is reset to null so the shared application keeps no pointer to this stack
    // object after the test returns.
    application->setServicesProvider(nullptr);
}

} // namespace
