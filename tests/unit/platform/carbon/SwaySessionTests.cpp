// Hot keys, the front process and the selected text in a sway session, against a real headless sway
// pressed through wtype. The platform chooses the session and connects to it once per process, so the
// process has one sway, whichever tests it runs and however often.
#include "HeadlessSway.h"
#include "carbon/SwayIpc.h"

#include <Carbon/CarbonEvents.h>
#include <Carbon/Events.h>
#include <Carbon/FrontWindow.h>
#include <Carbon/Processes.h>
#include <Carbon/SelectedText.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFString.h>
#include <Posix/UniqueFd.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using testsupport::Hold;

namespace {

// The user's own bindings, one under a variable, which the platform must leave alone.
const char* const kConfiguration = "set $mod Mod4\n"
                                   "bindsym Control+Mod1+F6 exec touch user-binding-ran\n"
                                   "bindsym $mod+Return exec true\n";

struct Delivered {
    UInt32 kind;
    UInt32 id;
    bool operator==(const Delivered&) const = default;
};
std::vector<Delivered> sDelivered;
std::function<void(UInt32 kind, UInt32 id)> sOnEvent;

OSStatus recordHotKey(EventHandlerCallRef, EventRef event, void*) {
    EventHotKeyID id{};
    GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, nullptr, sizeof id, nullptr, &id);
    sDelivered.push_back({GetEventKind(event), id.id});
    if (sOnEvent)
        sOnEvent(GetEventKind(event), id.id);
    return noErr;
}

// Runs the main run loop until the condition holds; false after a deadline only a fault reaches.
bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, true);
    }
    return true;
}

EventHotKeyID hotKeyID(UInt32 id) {
    return EventHotKeyID{'test', id};
}

// The process's sway, started at the first need and stopped at exit by the process that started it (not
// by a child forked from it, which exits too).
HeadlessSway& processSway() {
    struct Owned {
        pid_t owner = getpid();
        HeadlessSway* sway = new HeadlessSway(kConfiguration);
        ~Owned() {
            if (getpid() == owner)
                delete sway;
        }
    };
    static Owned owned;
    return *owned.sway;
}

class SwaySessionTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        sway = &processSway();
        // A client that died makes a write to it fail, and the test with it, instead of ending the
        // test process.
        signal(SIGPIPE, SIG_IGN);
    }
    void SetUp() override {
        if (!sway->started())
            GTEST_SKIP() << sway->why();
        // Before the platform's first look at the session, and at the display whose selection it follows.
        setenv("MACPLATFORM_SESSION", "sway", 1);
        setenv("SWAYSOCK", sway->ipcSocket().c_str(), 1);
        setenv("WAYLAND_DISPLAY", (sway->runtimeFolder() + "/" + sway->waylandDisplay()).c_str(), 1);
        // No X server of the machine's answers for this session's windows.
        unsetenv("DISPLAY");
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
    void press(std::initializer_list<const char*> modifiers, const char* key, Hold hold = Hold::held) {
        std::string failure = sway->pressLikeAHand(modifiers, key, hold);
        if (failure == "wtype is not installed")
            GTEST_SKIP() << failure;
        ASSERT_EQ(failure, "");
    }
    // sway's own answer to a command, through a connection of the test's.
    carbon::SwayCommandResult swayCommand(const std::string& command) {
        std::string error;
        auto ipc = carbon::SwayIpc::connect(sway->ipcSocket(), &error);
        auto reply =
            ipc ? ipc->request(carbon::SwayMessageType::runCommand, command, 5s, &error) : std::nullopt;
        EXPECT_TRUE(reply) << error;
        auto results = reply ? carbon::parseSwayCommandResults(reply->payload)
                             : std::vector<carbon::SwayCommandResult>{};
        return results.empty() ? carbon::SwayCommandResult{} : results.front();
    }
    bool boundBy(const std::string& flags, const std::string& combination) {
        // unbindsym finds only what is bound (and takes it away: for checks that expect nothing bound).
        return swayCommand("unbindsym " + flags + " " + combination).success;
    }
    EventHandlerRef handler = nullptr;
    static HeadlessSway* sway;
};
HeadlessSway* SwaySessionTest::sway = nullptr;

// Pressed again and again as a hand presses, held and tapped: each press arrives once, then its
// release, with the hot key's ID.
TEST_F(SwaySessionTest, EachPressArrivesOnceFollowedByItsRelease) {
    EventHotKeyRef ref = nullptr;
    ASSERT_EQ(RegisterEventHotKey(kVK_F5, controlKey | optionKey, hotKeyID(5), GetApplicationEventTarget(), 0,
                                  &ref),
              noErr);
    ASSERT_NE(ref, nullptr);
    press({"ctrl", "alt"}, "F5", Hold::held);
    press({"ctrl", "alt"}, "F5", Hold::tapped);
    press({"ctrl", "alt"}, "F5", Hold::held);
    ASSERT_TRUE(runUntil([] { return sDelivered.size() >= 6; })) << sDelivered.size();
    std::vector<Delivered> expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), {{kEventHotKeyPressed, 5}, {kEventHotKeyReleased, 5}});
    EXPECT_EQ(sDelivered, expected);

    // A key held past the keyboard's repeat delay (600 ms) presses once.
    sDelivered.clear();
    ASSERT_EQ(sway->pressAndHold({"ctrl", "alt"}, "F5", 900ms), "");
    ASSERT_TRUE(runUntil([] { return sDelivered.size() >= 2; }));
    // Another key with the same modifiers is not ours: the user's binding, and nothing delivered.
    std::string ran = sway->runtimeFolder() + "/user-binding-ran";
    g_unlink(ran.c_str());
    press({"ctrl", "alt"}, "F6");
    ASSERT_TRUE(runUntil([&] { return g_file_test(ran.c_str(), G_FILE_TEST_EXISTS); }));
    EXPECT_EQ(sDelivered.size(), 2u);
    EXPECT_EQ(UnregisterEventHotKey(ref), noErr);
}

// sway replaces a binding without a word: a combination of the user's configuration is refused, and the
// user's key goes on doing what it did.
TEST_F(SwaySessionTest, ACombinationTheConfigurationBindsIsRefusedAndStaysTheUsers) {
    EventHotKeyRef ref = nullptr;
    EXPECT_EQ(RegisterEventHotKey(kVK_F6, controlKey | optionKey, hotKeyID(6), GetApplicationEventTarget(), 0,
                                  &ref),
              eventHotKeyExistsErr);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(RegisterEventHotKey(kVK_Return, cmdKey, hotKeyID(7), GetApplicationEventTarget(), 0, &ref),
              eventHotKeyExistsErr);
    std::string ran = sway->runtimeFolder() + "/user-binding-ran";
    g_unlink(ran.c_str());
    press({"ctrl", "alt"}, "F6");
    ASSERT_TRUE(runUntil([&] { return g_file_test(ran.c_str(), G_FILE_TEST_EXISTS); }));
    EXPECT_TRUE(sDelivered.empty());

    // The same combination twice in one process, and a key with no name for sway.
    ASSERT_EQ(RegisterEventHotKey(kVK_F8, shiftKey, hotKeyID(8), GetApplicationEventTarget(), 0, &ref),
              noErr);
    EventHotKeyRef again = nullptr;
    EXPECT_EQ(RegisterEventHotKey(kVK_F8, shiftKey, hotKeyID(9), GetApplicationEventTarget(), 0, &again),
              eventHotKeyExistsErr);
    EXPECT_EQ(RegisterEventHotKey(0x7F, shiftKey, hotKeyID(10), GetApplicationEventTarget(), 0, &again),
              eventHotKeyInvalidErr);
    EXPECT_EQ(UnregisterEventHotKey(ref), noErr);
    EXPECT_EQ(UnregisterEventHotKey(ref), eventHotKeyInvalidErr);
}

TEST_F(SwaySessionTest, UnregisteringRemovesBothBindings) {
    EventHotKeyRef ref = nullptr;
    ASSERT_EQ(RegisterEventHotKey(kVK_ANSI_K, cmdKey | shiftKey, hotKeyID(11), GetApplicationEventTarget(), 0,
                                  &ref),
              noErr);
    ASSERT_EQ(UnregisterEventHotKey(ref), noErr);
    EXPECT_FALSE(boundBy("--no-repeat", "Mod4+Shift+k"));
    EXPECT_FALSE(boundBy("--release", "Mod4+Shift+k"));
}

// An application that reloads its hot keys from a handler unregisters and registers them in one
// callback: the key stays bound throughout and presses reach the new registration.
TEST_F(SwaySessionTest, AReloadFromAHandlerKeepsTheKeyBound) {
    EventHotKeyRef ref = nullptr;
    ASSERT_EQ(RegisterEventHotKey(kVK_F9, controlKey, hotKeyID(20), GetApplicationEventTarget(), 0, &ref),
              noErr);
    OSStatus reloaded = -1;
    sOnEvent = [&](UInt32 kind, UInt32 id) {
        if (kind != kEventHotKeyReleased || id != 20)
            return;
        UnregisterEventHotKey(ref);
        reloaded =
            RegisterEventHotKey(kVK_F9, controlKey, hotKeyID(21), GetApplicationEventTarget(), 0, &ref);
    };
    press({"ctrl"}, "F9");
    ASSERT_TRUE(runUntil([&] { return reloaded != -1; }));
    EXPECT_EQ(reloaded, noErr);
    press({"ctrl"}, "F9");
    ASSERT_TRUE(runUntil([] { return sDelivered.size() >= 4; }));
    EXPECT_EQ(sDelivered, (std::vector<Delivered>{{kEventHotKeyPressed, 20},
                                                  {kEventHotKeyReleased, 20},
                                                  {kEventHotKeyPressed, 21},
                                                  {kEventHotKeyReleased, 21}}));
    sOnEvent = nullptr;
    EXPECT_EQ(UnregisterEventHotKey(ref), noErr);
    // Once the dispatch that unregistered is over, nothing of the old registration is left behind.
    EXPECT_FALSE(boundBy("--no-repeat", "Control+F9"));
}

// Bindings belong to the compositor and would outlive the process: one that exits takes its own away.
// A child forked from a process with hot keys has connections and hot keys of its own, and leaves its
// parent's alone when it exits.
TEST_F(SwaySessionTest, AProcessThatExitsTakesOnlyItsOwnBindingsAway) {
    EventHotKeyRef parentKey = nullptr;
    ASSERT_EQ(RegisterEventHotKey(kVK_F11, controlKey | shiftKey, hotKeyID(31), GetApplicationEventTarget(),
                                  0, &parentKey),
              noErr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sDelivered.clear();
        EventHotKeyRef ref = nullptr;
        if (RegisterEventHotKey(kVK_F10, controlKey | shiftKey, hotKeyID(30), GetApplicationEventTarget(), 0,
                                &ref) != noErr)
            std::exit(3);
        if (!sway->pressLikeAHand({"ctrl", "shift"}, "F10").empty())
            std::exit(4);
        bool delivered = runUntil([] { return sDelivered.size() >= 2; });
        std::exit(delivered && sDelivered.front() == Delivered{kEventHotKeyPressed, 30} ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "3: not registered, 4: not pressed, 5: the press did not arrive";
    EXPECT_FALSE(boundBy("--no-repeat", "Control+Shift+F10"));
    EXPECT_FALSE(boundBy("--release", "Control+Shift+F10"));
    // The parent's key still works.
    press({"ctrl", "shift"}, "F11");
    ASSERT_TRUE(runUntil([] { return sDelivered.size() >= 2; }));
    EXPECT_EQ(sDelivered.front(), (Delivered{kEventHotKeyPressed, 31}));
    EXPECT_EQ(UnregisterEventHotKey(parentKey), noErr);
}

// A GTK 3 client of the test's sway (GDK_BACKEND=wayland), driven line by line. Every wait on it is
// bounded: a client that never answers fails the test instead of holding it.
struct TitledWindow {
    GPid pid = 0;
    posix::UniqueFd input;
    posix::UniqueFd output;
    std::string received;

    // The next line the client printed; empty when it printed none within the limit or ended.
    std::string readLine(std::chrono::milliseconds limit = 20s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (auto end = received.find('\n'); end != std::string::npos) {
                std::string line = received.substr(0, end);
                received.erase(0, end + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return {};
            pollfd descriptor{output.get(), POLLIN, 0};
            int ready = poll(&descriptor, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return {};
            char chunk[256];
            ssize_t count = read(output.get(), chunk, sizeof chunk);
            if (count <= 0)
                return {};
            received.append(chunk, static_cast<std::size_t>(count));
        }
    }
    // Ends its input (which quits it) and waits for it; false when it was still running at the limit.
    bool quit(std::chrono::milliseconds limit = 10s) {
        input.reset();
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid > 0) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                pid = 0;
            else if (std::chrono::steady_clock::now() > deadline)
                return false;
            else
                std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    ~TitledWindow() {
        if (!quit()) {
            kill(pid, SIGKILL);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
};

CFStringRef frontTitle() {
    CFStringRef title = nullptr;
    return CopyFrontWindowTitle(&title) == noErr ? title : nullptr;
}

std::string text(CFStringRef string) {
    char buffer[256] = {};
    if (string) {
        CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
        CFRelease(string);
    }
    return buffer;
}

// Starts a GTK 3 program on the test's sway; empty on success, else why not.
std::string spawnClient(const HeadlessSway& sway, std::vector<const char*> argv, TitledWindow& window) {
    std::vector<std::string> environment = sway.clientEnvironment();
    environment.insert(environment.end(),
                       {"GDK_BACKEND=wayland", "PATH=/usr/bin:/bin", "NO_AT_BRIDGE=1", "GTK_MODULES="});
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    argv.push_back(nullptr);
    int input = -1;
    int output = -1;
    g_autoptr(GError) error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv.data()), envp.data(),
                                  G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &window.pid, &input, &output,
                                  nullptr, &error))
        return error->message;
    window.input = posix::UniqueFd(input);
    window.output = posix::UniqueFd(output);
    return {};
}

// The front process is the client of the window sway focuses, its title the window's, and with the
// window gone and nothing else on the workspace there is no front process.
TEST_F(SwaySessionTest, TheFrontProcessIsTheFocusedWindowsClient) {
    // The windows of a test before this one may still be going: their clients have ended, sway has not
    // yet closed their windows.
    ProcessSerialNumber psn{};
    EXPECT_TRUE(runUntil([&] { return GetFrontProcess(&psn) == procNotFound; }));

    TitledWindow window;
    ASSERT_EQ(spawnClient(*sway, {TITLED_WINDOW_PROGRAM, "Notes - Editor"}, window), "");
    ASSERT_EQ(window.readLine(), "shown");

    ASSERT_TRUE(runUntil([&] {
        pid_t pid = 0;
        return GetFrontProcess(&psn) == noErr && GetProcessPID(&psn, &pid) == noErr && pid == window.pid;
    }));
    EXPECT_EQ(text(frontTitle()), "Notes - Editor");

    // A title change reaches the answer without a new window.
    ASSERT_EQ(write(window.input.get(), "title Letter - Editor\n", 22), 22);
    ASSERT_EQ(window.readLine(), "done");
    EXPECT_TRUE(runUntil([] { return text(frontTitle()) == "Letter - Editor"; }));

    ASSERT_TRUE(window.quit());
    EXPECT_TRUE(runUntil([&] { return GetFrontProcess(&psn) == procNotFound; }));
    EXPECT_EQ(frontTitle(), nullptr);
}

std::string sendLine(TitledWindow& client, const std::string& line) {
    std::string withNewline = line + "\n";
    if (write(client.input.get(), withNewline.data(), withNewline.size()) !=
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

// The primary selection of a native window, read through data control without the helper: the text is a
// process's only when it had the focus as the selection was made, and an owner that hangs costs no more
// than the time-out.
TEST_F(SwaySessionTest, TheSelectedTextIsTheProcessFocusedWhenItWasMade) {
    ASSERT_EQ(sway->attachKeyboard(), "");
    TitledWindow editor;
    ASSERT_EQ(spawnClient(*sway, {SELECTION_APP_PROGRAM}, editor), "");
    ASSERT_EQ(editor.readLine(), "active");
    // Made before anything followed the selection: whose it is cannot be told, so it is nobody's. Asked
    // by a child, whose connections are its own and new, whatever ran in this process before.
    ASSERT_EQ(sendLine(editor, "entry 0 -1 made before"), "done");
    runUntil([] { return false; }, 300ms);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(selectedTextOf(editor.pid).status == noScrapErr ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the selection made before was someone's";
    // This process follows the selection from here on, if no earlier test made it do so already.
    selectedTextOf(editor.pid);

    // Made while the editor has the focus: its own, in UTF-8.
    ASSERT_EQ(sendLine(editor, "entry 6 11 héllo wörld"), "done");
    ASSERT_TRUE(runUntil([&] { return selectedTextOf(editor.pid).status == noErr; }));
    EXPECT_EQ(selectedTextOf(editor.pid).text, "wörld");
    EXPECT_EQ(selectedTextOf(getpid()).status, noScrapErr);

    // Another window in front: the editor's selection is not the front one's, and stays the editor's.
    TitledWindow other;
    ASSERT_EQ(spawnClient(*sway, {TITLED_WINDOW_PROGRAM, "Other"}, other), "");
    ASSERT_EQ(other.readLine(), "shown");
    ProcessSerialNumber front{};
    ASSERT_TRUE(runUntil([&] {
        pid_t pid = 0;
        return GetFrontProcess(&front) == noErr && GetProcessPID(&front, &pid) == noErr && pid == other.pid;
    }));
    EXPECT_EQ(selectedTextOf(other.pid).status, noScrapErr);
    EXPECT_EQ(selectedTextOf(editor.pid).text, "wörld");

    // The editor hangs: the answer is a time-out, within its bound.
    ASSERT_EQ(sendLine(editor, "freeze 3000"), "done");
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(selectedTextOf(editor.pid, 0.5).status, errAETimeout);
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 450ms);
    EXPECT_LT(waited, 1500ms);
}

// As the agent does at a press: the front process, then its selected text, asked from the hot key's
// handler while the key is held. The text comes only when the front window made the selection.
TEST_F(SwaySessionTest, APressGetsTheSelectionOfTheFrontWindowOnly) {
    ASSERT_EQ(sway->attachKeyboard(), "");
    EventHotKeyRef ref = nullptr;
    ASSERT_EQ(RegisterEventHotKey(kVK_F5, controlKey, hotKeyID(7), GetApplicationEventTarget(), 0, &ref),
              noErr);
    std::vector<SelectedText> answers;
    sOnEvent = [&](UInt32 kind, UInt32) {
        if (kind != kEventHotKeyPressed)
            return;
        ProcessSerialNumber front{};
        pid_t pid = 0;
        if (GetFrontProcess(&front) != noErr || GetProcessPID(&front, &pid) != noErr)
            answers.push_back({procNotFound, {}});
        else
            answers.push_back(selectedTextOf(pid));
    };

    TitledWindow editor;
    ASSERT_EQ(spawnClient(*sway, {SELECTION_APP_PROGRAM}, editor), "");
    ASSERT_EQ(editor.readLine(), "active");
    ASSERT_EQ(sendLine(editor, "entry 6 11 hello world"), "done");
    ASSERT_TRUE(runUntil([&] { return selectedTextOf(editor.pid).status == noErr; }));
    press({"ctrl"}, "F5", Hold::held);
    ASSERT_TRUE(runUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0].status, noErr);
    EXPECT_EQ(answers[0].text, "world");

    // The same selection with another window in front: not that window's text.
    TitledWindow other;
    ASSERT_EQ(spawnClient(*sway, {TITLED_WINDOW_PROGRAM, "Other"}, other), "");
    ASSERT_EQ(other.readLine(), "shown");
    ProcessSerialNumber front{};
    ASSERT_TRUE(runUntil([&] {
        pid_t pid = 0;
        return GetFrontProcess(&front) == noErr && GetProcessPID(&front, &pid) == noErr && pid == other.pid;
    }));
    press({"ctrl"}, "F5", Hold::held);
    ASSERT_TRUE(runUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[1].status, noScrapErr);
    EXPECT_EQ(answers[1].text, "");

    EXPECT_EQ(UnregisterEventHotKey(ref), noErr);
}

} // namespace
