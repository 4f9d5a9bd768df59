// ShortcutRunTests.cpp - the agent process runs a plug-in's command when its hot key is pressed: the
// plug-in's calls, the context and the bezel.
#include "ExecutionDesktopSupport.h"

using namespace executiondesktop;

TEST_F(ShortcutRun, APressedHotKeyRunsTheCommandOfItsSubmenuWithTheBezel) {
    writeShortcuts(home.configHome(), {{"Recorder.plugin", "/Nested", "Beta", kKeyF5}}, "Check");
    auto agent = startAgent();
    ASSERT_TRUE(waitUntilServing(*agent)) << agent->errors();

    pressWithControl(kKeyF5);
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup"))
        << readLog(pluginLog) << agent->output() << agent->errors();
    std::string log = readLog(pluginLog);
    size_t examined = log.find("ExamineContext");
    size_t handled = log.find("HandleSelection 2 ");
    EXPECT_NE(examined, std::string::npos) << log;
    EXPECT_NE(handled, std::string::npos) << log;
    EXPECT_LT(examined, handled) << log;
    EXPECT_LT(handled, log.find("PostMenuCleanup")) << log;
    EXPECT_TRUE(bezelAppears(agent->pid())) << agent->errors();

    // The plug-in stays loaded: a second press asks it again without making a new instance.
    pressWithControl(kKeyF5);
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup", 2)) << readLog(pluginLog);
    EXPECT_EQ(countOf(readLog(pluginLog), "Factory"), 1u) << readLog(pluginLog);
    EXPECT_EQ(countOf(readLog(pluginLog), "HandleSelection 2 "), 2u) << readLog(pluginLog);

    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}

TEST_F(ShortcutRun, ACommandNotOfferedEndsInTheErrorPictureAfterTheCleanUp) {
    writeShortcuts(home.configHome(), {{"Recorder.plugin", "/", "Beta", kKeyF7}},
                   "Check"); // Beta is in /Nested
    auto agent = startAgent();
    ASSERT_TRUE(waitUntilServing(*agent)) << agent->errors();

    pressWithControl(kKeyF7);
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup")) << readLog(pluginLog) << agent->output();
    EXPECT_EQ(countOf(readLog(pluginLog), "HandleSelection"), 0u) << readLog(pluginLog);
    EXPECT_TRUE(bezelAppears(agent->pid())) << agent->errors();
    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}
