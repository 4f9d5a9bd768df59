// Hot keys and the front process in a KDE Plasma session, against a real headless KWin on a session bus
// of its own, pressed through KWin's fake input. The test program is one process with one KWin, so the
// session is chosen once for all its tests.
#include "HeadlessKWin.h"

#include <Carbon/CarbonEvents.h>
#include <Carbon/Events.h>
#include <Carbon/FrontWindow.h>
#include <Carbon/Processes.h>
#include <Carbon/SelectedText.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFString.h>

#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using testsupport::Hold;

namespace {

struct Delivered {
    UInt32 kind;
    UInt32 id;
    bool operator==(const Delivered&) const = default;
};
std::vector<Delivered> sDelivered;
std::function<void(UInt32 kind)> sOnEvent;

OSStatus recordHotKey(EventHandlerCallRef, EventRef event, void*) {
    EventHotKeyID id{};
    GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, nullptr, sizeof id, nullptr, &id);
    sDelivered.push_back({GetEventKind(event), id.id});
    if (sOnEvent)
        sOnEvent(GetEventKind(event));
    return noErr;
}

// Runs the main run loop until the condition holds; false after a deadline only a fault reaches.
bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, true);
    }
    return true;
}

// Runs the main run loop for a while, for what must not arrive.
void runFor(std::chrono::milliseconds span) {
    runUntil([] { return false; }, span);
}

EventHotKeyID hotKeyID(UInt32 id) {
    return EventHotKeyID{'test', id};
}

class KWinSessionTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { kwin = new HeadlessKWin(); }
    static void TearDownTestSuite() {
        delete kwin;
        kwin = nullptr;
    }
    void SetUp() override {
        if (!kwin->started())
            GTEST_SKIP() << kwin->why();
        // Before the platform's first look at the session.
        setenv("MACPLATFORM_SESSION", "kwin", 1);
        for (const std::string& variable : kwin->clientEnvironment()) {
            auto equals = variable.find('=');
            setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
        }
        EventTypeSpec types[] = {{kEventClassKeyboard, kEventHotKeyPressed},
                                 {kEventClassKeyboard, kEventHotKeyReleased}};
        sDelivered.clear();
        ASSERT_EQ(
            InstallApplicationEventHandler(NewEventHandlerUPP(recordHotKey), 2, types, nullptr, &handler),
            noErr);
    }
    void TearDown() override {
        if (handler)
            RemoveEventHandler(handler);
        sOnEvent = nullptr;
    }
    void press(std::initializer_list<int> modifiers, int key, Hold hold = Hold::held) {
        ASSERT_EQ(kwin->pressLikeAHand(modifiers, key, hold), "");
    }
    // The actions kglobalaccel lists under the platform's component, asked on a connection of the test's.
    std::vector<std::string> platformActions() {
        g_autoptr(GDBusConnection) bus = g_dbus_connection_new_for_address_sync(
            kwin->busAddress().c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        std::vector<std::string> actions;
        if (!bus)
            return actions;
        const char* component[] = {"macplatform", nullptr};
        g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
            bus, "org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel", "allActionsForComponent",
            g_variant_new("(^as)", component), G_VARIANT_TYPE("(aas)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
            nullptr);
        if (!reply)
            return actions;
        g_autoptr(GVariantIter) iter = nullptr;
        g_variant_get(reply, "(aas)", &iter);
        g_autofree const char** id = nullptr;
        while (g_variant_iter_next(iter, "^a&s", &id)) {
            if (g_strv_length(const_cast<char**>(id)) > 1)
                actions.push_back(id[1]);
            g_free(id);
            id = nullptr;
        }
        return actions;
    }
    EventHandlerRef handler = nullptr;
    static HeadlessKWin* kwin;
};
HeadlessKWin* KWinSessionTest::kwin = nullptr;

// Pressed again and again as a hand presses, held and tapped: each press arrives once, then its release,
// with the hot key's ID; a key held past the keyboard's repeat delay presses once; another key with the
// same modifiers delivers nothing.
TEST_F(KWinSessionTest, EachPressArrivesOnceFollowedByItsRelease) {
    EventHotKeyRef ref = nullptr;
    ASSERT_EQ(
        RegisterEventHotKey(kVK_F5, controlKey | shiftKey, hotKeyID(5), GetApplicationEventTarget(), 0, &ref),
        noErr);
    ASSERT_NE(ref, nullptr);
    press({KEY_LEFTCTRL, KEY_LEFTSHIFT}, KEY_F5, Hold::held);
    press({KEY_LEFTCTRL, KEY_LEFTSHIFT}, KEY_F5, Hold::tapped);
    press({KEY_RIGHTCTRL, KEY_LEFTSHIFT}, KEY_F5, Hold::held);
    ASSERT_TRUE(runUntil([] { return sDelivered.size() >= 6; })) << sDelivered.size();
    std::vector<Delivered> expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), {{kEventHotKeyPressed, 5}, {kEventHotKeyReleased, 5}});
    EXPECT_EQ(sDelivered, expected);

    // A key held past the keyboard's repeat delay (600 ms) presses once, though kglobalaccel signals a
    // press at each repeat.
    sDelivered.clear();
    ASSERT_EQ(kwin->pressAndHold({KEY_LEFTCTRL, KEY_LEFTSHIFT}, KEY_F5, 900ms), "");
    ASSERT_TRUE(runUntil([] { return sDelivered.size() >= 2; }));
    press({KEY_LEFTCTRL, KEY_LEFTSHIFT}, KEY_F6);
    runFor(300ms);
    EXPECT_EQ(sDelivered, (std::vector<Delivered>{{kEventHotKeyPressed, 5}, {kEventHotKeyReleased, 5}}));

    // Unregistered, the key is kglobalaccel's no more and presses nothing.
    ASSERT_EQ(UnregisterEventHotKey(ref), noErr);
    EXPECT_EQ(platformActions(), std::vector<std::string>{});
    sDelivered.clear();
    press({KEY_LEFTCTRL, KEY_LEFTSHIFT}, KEY_F5);
    runFor(300ms);
    EXPECT_EQ(sDelivered, std::vector<Delivered>{});
}

// A combination kglobalaccel gives to another component (KWin's own Meta+W, Ctrl+F7) is refused as one
// that exists, and leaves no action behind; one the process holds already is refused the same way.
TEST_F(KWinSessionTest, ACombinationHeldElsewhereIsRefused) {
    EventHotKeyRef ref = nullptr;
    EXPECT_EQ(RegisterEventHotKey(kVK_ANSI_W, cmdKey, hotKeyID(7), GetApplicationEventTarget(), 0, &ref),
              eventHotKeyExistsErr);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(RegisterEventHotKey(kVK_F7, controlKey, hotKeyID(7), GetApplicationEventTarget(), 0, &ref),
              eventHotKeyExistsErr);
    EXPECT_EQ(platformActions(), std::vector<std::string>{});

    ASSERT_EQ(
        RegisterEventHotKey(kVK_F7, controlKey | shiftKey, hotKeyID(8), GetApplicationEventTarget(), 0, &ref),
        noErr);
    EventHotKeyRef again = nullptr;
    EXPECT_EQ(RegisterEventHotKey(kVK_F7, rightControlKey | shiftKey, hotKeyID(9),
                                  GetApplicationEventTarget(), 0, &again),
              eventHotKeyExistsErr);
    EXPECT_EQ(platformActions().size(), 1u);
    EXPECT_EQ(UnregisterEventHotKey(ref), noErr);
    EXPECT_EQ(platformActions(), std::vector<std::string>{});
}

// A GTK 3 client of the test's KWin (GDK_BACKEND=wayland), driven line by line.
struct TitledWindow {
    GPid pid = 0;
    int input = -1;
    GIOChannel* output = nullptr;

    std::string readLine() {
        gchar* line = nullptr;
        if (g_io_channel_read_line(output, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL)
            return {};
        std::string text = line;
        g_free(line);
        return text.substr(0, text.find('\n'));
    }
    ~TitledWindow() {
        if (input >= 0)
            close(input);
        if (output)
            g_io_channel_unref(output);
        if (pid > 0) {
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
};

std::string spawnClient(const HeadlessKWin& kwin, std::vector<const char*> argv, TitledWindow& window) {
    std::vector<std::string> environment = kwin.clientEnvironment();
    environment.insert(environment.end(),
                       {"GDK_BACKEND=wayland", "PATH=/usr/bin:/bin", "NO_AT_BRIDGE=1", "GTK_MODULES="});
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    argv.push_back(nullptr);
    int output = -1;
    g_autoptr(GError) error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv.data()), envp.data(),
                                  G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &window.pid, &window.input,
                                  &output, nullptr, &error))
        return error->message;
    window.output = g_io_channel_unix_new(output);
    g_io_channel_set_close_on_unref(window.output, TRUE);
    return {};
}

std::string text(CFStringRef string) {
    char buffer[256] = {};
    if (string) {
        CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
        CFRelease(string);
    }
    return buffer;
}

std::string frontTitle() {
    CFStringRef title = nullptr;
    return CopyFrontWindowTitle(&title) == noErr ? text(title) : std::string();
}

pid_t frontPid() {
    ProcessSerialNumber psn{};
    pid_t pid = 0;
    if (GetFrontProcess(&psn) != noErr || GetProcessPID(&psn, &pid) != noErr)
        return 0;
    return pid;
}

// The front process is the client of the window KWin activates, its title the window's, a retitle is
// seen, and with the window gone there is no front process.
TEST_F(KWinSessionTest, TheFrontProcessIsTheActiveWindowsClient) {
    EXPECT_EQ(frontPid(), 0);

    TitledWindow window;
    ASSERT_EQ(spawnClient(*kwin, {TITLED_WINDOW_PROGRAM, "Notes - Editor"}, window), "");
    ASSERT_EQ(window.readLine(), "shown");
    ASSERT_TRUE(runUntil([&] { return frontPid() == window.pid; })) << frontPid();
    EXPECT_EQ(frontTitle(), "Notes - Editor");

    ASSERT_EQ(write(window.input, "title Letter - Editor\n", 22), 22);
    ASSERT_EQ(window.readLine(), "done");
    EXPECT_TRUE(runUntil([] { return frontTitle() == "Letter - Editor"; })) << frontTitle();

    close(window.input);
    window.input = -1;
    int status = 0;
    ASSERT_EQ(waitpid(window.pid, &status, 0), window.pid);
    window.pid = 0;
    // The process is gone before KWin tells the window is: both must go.
    EXPECT_TRUE(runUntil([] { return frontPid() == 0 && frontTitle().empty(); })) << frontTitle();
}

std::string sendLine(TitledWindow& client, const std::string& line) {
    std::string withNewline = line + "\n";
    if (write(client.input, withNewline.data(), withNewline.size()) !=
        static_cast<ssize_t>(withNewline.size()))
        return {};
    return client.readLine();
}

struct SelectedText {
    OSStatus status;
    std::string text;
};

SelectedText selectedTextOf(pid_t pid, CFTimeInterval timeout = 1.0) {
    ProcessSerialNumber psn{};
    if (GetProcessForPID(pid, &psn) != noErr)
        return {procNotFound, {}};
    CFStringRef copied = nullptr;
    OSStatus status = CopyProcessSelectedText(&psn, timeout, &copied);
    CFRetainPtr<CFStringRef> owned = adoptCF(copied);
    char buffer[256] = {};
    if (owned)
        CFStringGetCString(owned.get(), buffer, sizeof buffer, kCFStringEncodingUTF8);
    return {status, buffer};
}

// As the agent does at a press: the front process, then its selected text through data control, asked
// from the hot key's handler while the key is held. The text comes only when the window KWin had active
// made the selection.
TEST_F(KWinSessionTest, APressGetsTheSelectionOfTheFrontWindowOnly) {
    EventHotKeyRef ref = nullptr;
    ASSERT_EQ(RegisterEventHotKey(kVK_F5, controlKey, hotKeyID(7), GetApplicationEventTarget(), 0, &ref),
              noErr);
    std::vector<SelectedText> answers;
    sOnEvent = [&](UInt32 kind) {
        if (kind != kEventHotKeyPressed)
            return;
        pid_t pid = frontPid();
        answers.push_back(pid ? selectedTextOf(pid) : SelectedText{procNotFound, {}});
    };

    TitledWindow editor;
    ASSERT_EQ(spawnClient(*kwin, {SELECTION_APP_PROGRAM}, editor), "");
    ASSERT_EQ(editor.readLine(), "active");
    ASSERT_TRUE(runUntil([&] { return frontPid() == editor.pid; }));
    ASSERT_EQ(sendLine(editor, "entry 6 11 héllo wörld"), "done");
    ASSERT_TRUE(runUntil([&] { return selectedTextOf(editor.pid).status == noErr; }));
    EXPECT_EQ(selectedTextOf(editor.pid).text, "wörld");
    EXPECT_EQ(selectedTextOf(getpid()).status, noScrapErr);
    press({KEY_LEFTCTRL}, KEY_F5, Hold::held);
    ASSERT_TRUE(runUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0].status, noErr);
    EXPECT_EQ(answers[0].text, "wörld");

    // The same selection with another window in front: not that window's text, and still the editor's.
    TitledWindow other;
    ASSERT_EQ(spawnClient(*kwin, {TITLED_WINDOW_PROGRAM, "Other"}, other), "");
    ASSERT_EQ(other.readLine(), "shown");
    ASSERT_TRUE(runUntil([&] { return frontPid() == other.pid; }));
    press({KEY_LEFTCTRL}, KEY_F5, Hold::tapped);
    ASSERT_TRUE(runUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[1].status, noScrapErr);
    EXPECT_EQ(answers[1].text, "");
    EXPECT_EQ(selectedTextOf(editor.pid).text, "wörld");

    EXPECT_EQ(UnregisterEventHotKey(ref), noErr);
    for (TitledWindow* client : {&editor, &other}) {
        close(client->input);
        client->input = -1;
    }
}

} // namespace
