// HostilePeerTests.cpp - a process of another user gets nothing from our ports: no reload of the agent's
// shortcuts, no selected text from the helper, no quit by Apple event.
//
// Two barriers stand in its way: the ports folder is private (0700, ours), and each server checks the
// credentials of every peer that connects (SO_PEERCRED) and refuses another user's. Each test checks
// the first barrier by connecting through the folder, then sets it aside (the child connects through a
// descriptor of the socket file, made writable for others) so that the second barrier alone is what
// refuses it. Changing user needs root: the tests skip otherwise.
#include "HostileSupport.h"

#include <XvfbDisplay.h>

#include <unistd.h>

using namespace agentdesktop;
using namespace hostile;

namespace {

constexpr const char* kRefusalLine = "refused a peer of another user (uid 65534)";

class HostilePeerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "changing to another user needs root";
        KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::openbox);
    }

    std::unique_ptr<ChildProcess> startAgent() {
        installRecorder(home.dataHome());
        return startServingAgent(home, pluginLog);
    }

    // What a child of another user gets from the port: first by the folder, then past it.
    void expectRefused(const std::string& portName, const std::string& request) {
        ExposedSocket socket(portName);
        ASSERT_TRUE(socket.ready()) << portName;
        int folderFd = socket.folderFd();
        std::string fileName = socket.fileName();
        EXPECT_EQ(runAsAnotherUser([&] { return attemptThroughFolder(folderFd, fileName); }), kFolderBlocked)
            << portName;
        int socketFd = socket.socketFd();
        EXPECT_EQ(runAsAnotherUser([&] { return attemptThroughDescriptor(socketFd, request); }), kRefused)
            << portName;
    }

    testsupport::TempHome home;
    std::filesystem::path pluginLog = home.root() / "plugin.log";
};

} // namespace

TEST_F(HostilePeerTest, AnotherUsersReloadRequestIsRefusedAndChangesNothing) {
    writePreferences(home.configHome(), {kKeyF5});
    auto agent = startAgent();
    ASSERT_TRUE(agent->isRunning());
    writePreferences(home.configHome(), {kKeyF5, kKeyF8}); // F8 would run Gamma (3) after a reload

    const std::string reload = frame(kRequest | kWantsReply, 1);
    expectRefused(kControlPortName, reload);
    EXPECT_TRUE(eventually([&] { return linesWith(agent->errors(), kControlPortName, kRefusalLine) == 1; }))
        << agent->errors();

    // Keys are handled in order: once F5 has run, F8 has been seen, and it must not have run.
    pressWithControl(kKeyF8);
    pressWithControl(kKeyF5);
    ASSERT_TRUE(waitForLog(pluginLog, "HandleSelection 1")) << readLog(pluginLog) << agent->errors();
    EXPECT_EQ(countOf(readLog(pluginLog), "HandleSelection 3"), 0u) << "the refused request reloaded";

    // The same bytes from this user do reload.
    int fd = connectToPort(kControlPortName);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sendAndListen(fd, reload, false), Answer::reply);
    close(fd);
    pressWithControl(kKeyF8);
    EXPECT_TRUE(waitForLog(pluginLog, "HandleSelection 3")) << readLog(pluginLog) << agent->errors();
    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}

TEST_F(HostilePeerTest, AnotherUserGetsNoSelectedTextFromTheHelper) {
    HelperApplication application(home.root() / "application.err");
    ASSERT_TRUE(application.waitUntilServing()) << application.errors();
    ASSERT_EQ(application.process().command("entry 0 -1 a secret"), "done");

    const std::string request = frame(kRequest | kWantsReply, 0);
    expectRefused(application.portName(), request);
    EXPECT_TRUE(eventually([&] {
        return linesWith(application.errors(), application.portName(), kRefusalLine) == 1;
    })) << application.errors();

    // This user is answered, with the text.
    int fd = connectToPort(application.portName());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sendAndListen(fd, request, false), Answer::reply);
    close(fd);
}

TEST_F(HostilePeerTest, AnotherUsersQuitEventLeavesTheAgentRunning) {
    writePreferences(home.configHome(), {kKeyF5});
    auto agent = startAgent();
    ASSERT_TRUE(agent->isRunning());
    const std::string port = appleEventPortOf(agent->pid());
    const std::string quit = appleEventFrame(kCoreEventClass, kAEQuitApplication, agent->pid());

    expectRefused(port, quit);
    EXPECT_TRUE(eventually([&] { return linesWith(agent->errors(), port, kRefusalLine) == 1; }))
        << agent->errors();
    EXPECT_TRUE(roundTrip());
    EXPECT_TRUE(agent->isRunning());

    // The same event from this user ends the agent in order.
    int fd = connectToPort(port);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sendAndListen(fd, quit, false), Answer::reply);
    close(fd);
    EXPECT_TRUE(eventually([&] { return !agent->isRunning(); }));
    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
    EXPECT_NE(agent->output().find("quit requested"), std::string::npos) << agent->output();
}
