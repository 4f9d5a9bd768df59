// AgentHotKeyTests.cpp - the agent process: shortcuts from its preferences file pressed with XTest, reload
// requests through its port, one port holder.
#include "AgentDesktopSupport.h"

#include <XvfbDisplay.h>

using namespace agentdesktop;

namespace {

// What the Recorder plug-in logs when a shortcut's command runs; the ID tells which shortcut.
constexpr const char* kShortcutLine = "HandleSelection ";

class AgentProcessTest : public ::testing::Test {
  protected:
    void SetUp() override { KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::openbox); }

    // The agent runs the Recorder plug-in's commands, logged to `pluginLog`.
    std::unique_ptr<ChildProcess> startAgent(std::map<std::string, std::string> overrides = {}) {
        installRecorder(home.dataHome());
        return agentdesktop::startAgent(home, pluginLog, std::move(overrides));
    }

    testsupport::TempHome home;
    std::filesystem::path pluginLog = home.root() / "plugin.log";
};

} // namespace

TEST_F(AgentProcessTest, APressedShortcutReachesTheAgentWithItsIndex) {
    writePreferences(home.configHome(), {kKeyF5, kKeyA, kKeyF7}, kKeyF6);
    auto agent = startAgent();
    ASSERT_TRUE(waitUntilServing(*agent)) << agent->errors();

    pressWithControl(kKeyF7);
    ASSERT_TRUE(
        waitForLog(pluginLog, std::string(kShortcutLine) + std::to_string(kRecorderCommands[2].commandID)))
        << readLog(pluginLog) << agent->output() << agent->errors();
    pressWithControl(kKeyA); // key code 0 is the A key, a hot key like any other
    ASSERT_TRUE(
        waitForLog(pluginLog, std::string(kShortcutLine) + std::to_string(kRecorderCommands[1].commandID)))
        << readLog(pluginLog) << agent->output() << agent->errors();
    pressWithControl(kKeyF5);
    ASSERT_TRUE(
        waitForLog(pluginLog, std::string(kShortcutLine) + std::to_string(kRecorderCommands[0].commandID)))
        << readLog(pluginLog);
    EXPECT_EQ(countOf(readLog(pluginLog), kShortcutLine), 3u) << readLog(pluginLog);

    pressWithControl(kKeyF6);
    EXPECT_TRUE(agent->waitForOutput("Keyvane Agent->showContextualMenu")) << agent->output();

    // A quit in order: hot keys and plug-ins given back, nothing left over (checked under the sanitizers).
    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}

TEST_F(AgentProcessTest, AReloadRequestFromAnotherProcessReRegistersChangedKeys) {
    writePreferences(home.configHome(), {kKeyF5});
    auto agent = startAgent();
    ASSERT_TRUE(waitUntilServing(*agent)) << agent->errors();

    writePreferences(home.configHome(), {kKeyF8});
    ASSERT_TRUE(sendWithoutReply(2)); // not a reload
    ASSERT_TRUE(roundTrip());
    pressWithControl(kKeyF8);
    pressWithControl(kKeyF5);
    ASSERT_TRUE(waitForLog(pluginLog, kShortcutLine)) << readLog(pluginLog) << agent->output();
    EXPECT_EQ(countOf(readLog(pluginLog), kShortcutLine), 1u) << "F8 is not registered yet";

    ASSERT_TRUE(sendWithoutReply(1));
    ASSERT_TRUE(roundTrip());
    pressWithControl(kKeyF5);
    pressWithControl(kKeyF8);
    ASSERT_TRUE(waitForLog(pluginLog, kShortcutLine, 2)) << readLog(pluginLog);
    EXPECT_EQ(countOf(readLog(pluginLog), kShortcutLine), 2u) << "F5 was given back";

    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}

TEST_F(AgentProcessTest, ASecondAgentRunsOnWithoutThePort) {
    writePreferences(home.configHome(), {kKeyF5});
    auto first = startAgent();
    ASSERT_TRUE(waitUntilServing(*first)) << first->errors();

    // The second agent shares the user's port folder but has a shortcut of its own, so that a press
    // shows it has launched. Its second shortcut is the first agent's: the refused grab, reported
    // on standard error, tells that its registration (F9 first) is done.
    std::filesystem::path otherConfig = home.root() / "other-config";
    writePreferences(otherConfig, {kKeyF9, kKeyF5});
    std::filesystem::path secondLog = home.root() / "second-plugin.log";
    auto second = startAgent(
        {{"XDG_CONFIG_HOME", otherConfig.string()}, {"KEYVANE_TEST_PLUGIN_LOG", secondLog.string()}});
    ASSERT_TRUE(eventually([&] { return !second->errors().empty() || !second->isRunning(); }));
    pressWithControl(kKeyF9);
    ASSERT_TRUE(
        waitForLog(secondLog, std::string(kShortcutLine) + std::to_string(kRecorderCommands[0].commandID)))
        << readLog(secondLog) << second->output() << second->errors();
    EXPECT_TRUE(roundTrip());

    // Once the first agent is gone nobody serves the port: the second never took it.
    EXPECT_EQ(first->terminate(), 0) << first->errors();
    EXPECT_FALSE(agentPortIsServed());
    EXPECT_TRUE(second->isRunning());
    EXPECT_EQ(second->terminate(), 0) << second->errors();
}
