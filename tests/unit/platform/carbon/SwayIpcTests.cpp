// The sway IPC client against a real headless sway, and the reading of its replies.
#include "HeadlessSway.h"
#include "carbon/SwayIpc.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using carbon::SwayIpc;
using carbon::SwayMessageType;
using namespace std::chrono_literals;

namespace {

// The user's own binding, which registering over it must not replace unnoticed.
const char* const configuration = "bindsym Control+Mod1+F6 exec true\n";

class SwayIpcTest : public testing::Test {
  protected:
    // Started once for all tests in the suite, with the user's binding as its configuration, so
    // every test finds that binding already in place.
    static void SetUpTestSuite() { sway = new HeadlessSway(configuration); }
    // Clearing the pointer after the delete leaves no dangling static behind once the suite ends.
    static void TearDownTestSuite() {
        delete sway;
        sway = nullptr;
    }
    // A sway that failed to start skips each test with its reason instead of failing it.
    void SetUp() override {
        if (!sway->started())
            GTEST_SKIP() << sway->why();
    }
    // A failed connect is only a non-fatal expectation that carries the error, and the null
    // pointer is still returned, so each caller asserts on it before use.
    std::unique_ptr<SwayIpc> connect() {
        std::string error;
        auto ipc = SwayIpc::connect(sway->ipcSocket(), &error);
        EXPECT_TRUE(ipc) << error;
        return ipc;
    }
    // Sends all the commands as one runCommand request with a 5 s limit and gives one parsed
    // result per command; a failed request yields an empty vector, so a size check in the caller
    // fails instead of indexing.
    std::vector<carbon::SwayCommandResult> run(SwayIpc& ipc, const std::string& commands) {
        std::string error;
        auto reply = ipc.request(SwayMessageType::runCommand, commands, 5s, &error);
        EXPECT_TRUE(reply) << error;
        return reply ? carbon::parseSwayCommandResults(reply->payload)
                     : std::vector<carbon::SwayCommandResult>{};
    }
    static HeadlessSway* sway;
};
HeadlessSway* SwayIpcTest::sway = nullptr;

TEST_F(SwayIpcTest, CommandsAnswerEachInTurnWithTheCompositorsReason) {
    auto ipc = connect();
    ASSERT_TRUE(ipc);
    // Two commands joined by ';' in one request come back as two results in order: the bind
    // succeeds, while the unbind of a key never bound fails with sway's own message.
    auto results =
        run(*ipc, "bindsym --no-repeat Control+Mod1+F5 nop keyvane-test-1; unbindsym Control+Mod1+F12");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].success);
    EXPECT_FALSE(results[1].success);
    EXPECT_NE(results[1].error.find("Could not find binding"), std::string::npos) << results[1].error;
    // Unbinding repeats the --no-repeat flag used when binding, so the shared sway keeps no
    // leftover binding; at(0) throws on an empty reply instead of reading past it.
    EXPECT_TRUE(run(*ipc, "unbindsym --no-repeat Control+Mod1+F5").at(0).success);
}

TEST_F(SwayIpcTest, TheConfigurationListsTheUsersBindings) {
    auto ipc = connect();
    ASSERT_TRUE(ipc);
    std::string error;
    auto reply = ipc->request(SwayMessageType::getConfig, "", 5s, &error);
    ASSERT_TRUE(reply) << error;
    EXPECT_NE(reply->payload.find("bindsym Control+Mod1+F6 exec true"), std::string::npos) << reply->payload;
}

TEST_F(SwayIpcTest, NoWindowMeansNoFocusedProcess) {
    auto ipc = connect();
    ASSERT_TRUE(ipc);
    std::string error;
    auto reply = ipc->request(SwayMessageType::getTree, "", 5s, &error);
    ASSERT_TRUE(reply) << error;
    // The root node shows the reply is a real tree, so the nullopt below comes from there being no
    // focused window, not from a reply that failed to parse.
    EXPECT_NE(reply->payload.find("\"type\": \"root\""), std::string::npos);
    EXPECT_EQ(carbon::focusedPidInSwayTree(reply->payload), std::nullopt);
}

// A press held as a hand holds it reaches the subscriber once, and its release once.
TEST_F(SwayIpcTest, AHeldPressAndItsReleaseEachArriveOnceAsBindingEvents) {
    g_autofree char* wtype = g_find_program_in_path("wtype");
    if (!wtype)
        GTEST_SKIP() << "wtype is not installed";
    auto commands = connect();
    // Commands and events use separate connections, so the receive loop below reads only what the
    // subscription sends.
    auto events = connect();
    ASSERT_TRUE(commands && events);
    // Both bindings use one combination: the --no-repeat one runs once at the press, the --release
    // one at the release, and distinct nop texts tell the two events apart.
    auto bound = run(*commands, "bindsym --no-repeat Control+Mod1+F7 nop keyvane-press-7; "
                                "bindsym --release Control+Mod1+F7 nop keyvane-release-7");
    ASSERT_EQ(bound.size(), 2u);
    ASSERT_TRUE(bound[0].success && bound[1].success);
    std::string error;
    auto subscribed = events->request(SwayMessageType::subscribe, R"(["binding"])", 5s, &error);
    ASSERT_TRUE(subscribed) << error;
    ASSERT_NE(subscribed->payload.find("true"), std::string::npos) << subscribed->payload;

    // Held past the keyboard's repeat delay (600 ms by default), which a repeating binding would fire at.
    std::string display = "WAYLAND_DISPLAY=" + sway->waylandDisplay();
    std::string runtime = "XDG_RUNTIME_DIR=" + sway->runtimeFolder();
    // wtype presses ctrl and alt, presses F7, sleeps 900 ms, releases F7, then releases the
    // modifiers in reverse order.
    const char* argv[] = {wtype, "-M", "ctrl", "-M", "alt", "-P", "F7",   "-s",
                          "900", "-p", "F7",   "-m", "alt", "-m", "ctrl", nullptr};
    // Only the display and the runtime folder are passed, so wtype reaches the headless sway and
    // no other session.
    const char* envp[] = {display.c_str(), runtime.c_str(), nullptr};
    g_autoptr(GError) spawnError = nullptr;
    gint status = 0;
    // g_spawn_sync returns only after wtype exits, so every key event has been sent before any is
    // read.
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), const_cast<char**>(envp), G_SPAWN_DEFAULT,
                             nullptr, nullptr, nullptr, nullptr, &status, &spawnError))
        << spawnError->message;
    ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr));

    std::vector<std::string> seen;
    // The first two events get 10 s each; after that, 300 ms of silence ends the loop. For
    // example, press, then release, then a 300 ms wait that times out leaves two entries, while a
    // third event from a repeat would be caught and recorded.
    while (auto event = events->receive(seen.size() < 2 ? 10s : 300ms, &error)) {
        EXPECT_EQ(event->type, static_cast<uint32_t>(SwayMessageType::bindingEvent));
        // An event with no binding command is recorded as "?", so it shows up in the comparison
        // instead of vanishing.
        seen.push_back(carbon::commandOfSwayBindingEvent(event->payload).value_or("?"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"nop keyvane-press-7", "nop keyvane-release-7"}));
    run(*commands, "unbindsym --no-repeat Control+Mod1+F7; unbindsym --release Control+Mod1+F7");
}

TEST(SwayIpcReplies, FocusedProcessIsFoundWhereverTheWindowLies) {
    // Each get_tree reply is paired with the pid expected. A focused con, whether nested under
    // output and workspace or in floating_nodes, gives its pid. A focused workspace, a negative
    // pid, a nodes field that is not a list, or broken JSON give none.
    struct Case {
        const char* tree;
        std::optional<int> pid;
    } cases[] = {
        {R"({"type":"root","nodes":[{"type":"output","nodes":[{"type":"workspace","nodes":[
             {"type":"con","pid":10,"focused":false},{"type":"con","pid":11,"focused":true}]}]}]})",
         11},
        {R"({"type":"root","nodes":[{"type":"workspace","nodes":[],"floating_nodes":[
             {"type":"floating_con","pid":12,"focused":true}]}]})",
         12},
        {R"({"type":"root","nodes":[{"type":"workspace","focused":true,"nodes":[{"pid":13,"focused":false}]}]})",
         std::nullopt},
        {R"({"type":"root","nodes":[{"pid":-4,"focused":true}]})", std::nullopt},
        {R"({"type":"root","nodes":"not a list"})", std::nullopt},
        {"[1,2", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(carbon::focusedPidInSwayTree(c.tree), c.pid) << c.tree;
}

TEST(SwayIpcReplies, MalformedRepliesGiveNoResultsRatherThanSuccess) {
    EXPECT_TRUE(carbon::parseSwayCommandResults("{\"success\":true}").empty());
    EXPECT_TRUE(carbon::parseSwayCommandResults("not json").empty());
    // Every array entry yields a result even when it is not an object, which keeps positions
    // matched to commands; the number 42 counts as no success.
    auto odd = carbon::parseSwayCommandResults("[42, {\"success\":\"yes\"}]");
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_FALSE(odd[0].success);
    EXPECT_EQ(carbon::commandOfSwayBindingEvent(R"({"change":"run","binding":{"command":"nop x"}})"),
              "nop x");
    // The command is read from binding.command, so an event without a binding object gives
    // nullopt.
    EXPECT_EQ(carbon::commandOfSwayBindingEvent(R"({"change":"run"})"), std::nullopt);
}

// A socket listening at `path`, or -1.
int listenAt(const std::string& path) {
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most sun_path's size minus one byte is copied, leaving the zeroed last byte as the
    // terminator; a longer path is cut short.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0) {
        close(listener);
        return -1;
    }
    return listener;
}

// A peer that is not the compositor: a frame without the magic, or one announcing a huge payload, is
// an error rather than a hang or an allocation of gigabytes.
TEST(SwayIpcFrames, AForeignPeerIsRefused) {
    for (std::string frame : {std::string("HTTP/1.1 200 OK\r\n\r\n"),
                              std::string("i3-ipc\xff\xff\xff\xff\x00\x00\x00\x00", 14)}) {
        g_autofree char* folder = g_dir_make_tmp("keyvane-ipc-XXXXXX", nullptr);
        std::string path = std::string(folder) + "/peer.sock";
        int listener = listenAt(path);
        ASSERT_GE(listener, 0);
        // The peer reads the 14-byte request header (getVersion has no payload), writes the frame,
        // then blocks until the client closes, so the failure cannot come from the peer hanging
        // up.
        std::thread peer([&] {
            int client = accept(listener, nullptr, nullptr);
            char request[14];
            (void)!read(client, request, sizeof request);
            (void)!write(client, frame.data(), frame.size());
            char rest[1];
            (void)!read(client, rest, 1); // held open until the client gives up
            close(client);
        });
        std::string error;
        auto ipc = SwayIpc::connect(path, &error);
        ASSERT_TRUE(ipc) << error;
        EXPECT_FALSE(ipc->request(SwayMessageType::getVersion, "", 5s, &error));
        EXPECT_FALSE(error.empty());
        // Closing the client ends the peer's last blocking read, which lets join return.
        ipc.reset();
        peer.join();
        close(listener);
        unlink(path.c_str());
        // The socket file is unlinked first, because g_rmdir removes only an empty folder.
        g_rmdir(folder);
    }
    std::string error;
    EXPECT_FALSE(SwayIpc::connect("/nonexistent/keyvane.sock", &error));
    EXPECT_NE(error.find("/nonexistent/keyvane.sock"), std::string::npos);
}

// A compositor that stopped reading its socket (stuck, or stopped): a request larger than the socket
// holds costs its time-out, where a send that waits for room would wait for ever.
TEST(SwayIpcFrames, APeerThatReadsNothingCostsARequestItsTimeOut) {
    g_autofree char* folder = g_dir_make_tmp("keyvane-ipc-XXXXXX", nullptr);
    std::string path = std::string(folder) + "/peer.sock";
    int listener = listenAt(path);
    ASSERT_GE(listener, 0);
    std::promise<void> givenUp;
    // The peer accepts but never reads, and holds the connection open until the promise is set, so
    // the client's sends fill the socket buffer.
    std::thread peer([&, done = givenUp.get_future()] {
        int client = accept(listener, nullptr, nullptr);
        done.wait();
        close(client);
    });
    std::string error;
    auto ipc = SwayIpc::connect(path, &error);
    ASSERT_TRUE(ipc) << error;
    auto started = std::chrono::steady_clock::now();
    // 8 << 20 is 8 MiB, more than the socket holds, so only the 500 ms limit can end the request.
    EXPECT_FALSE(ipc->request(SwayMessageType::runCommand, std::string(8 << 20, 'x'), 500ms, &error));
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 450ms);
    EXPECT_LT(waited, 1500ms);
    EXPECT_NE(error.find("in time"), std::string::npos) << error;
    // The peer is released only after the request has returned; without this, join would block for
    // ever.
    givenUp.set_value();
    peer.join();
    close(listener);
    unlink(path.c_str());
    g_rmdir(folder);
}

} // namespace
