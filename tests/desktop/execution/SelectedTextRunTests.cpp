// SelectedTextRunTests.cpp - shortcuts pressed over a GTK application with selected text: the helper's text
// is the context the command runs on.
#include "ExecutionDesktopSupport.h"
#include "SelectionAppProcess.h"

using namespace executiondesktop;

namespace {

// The GTK application runs with the text-selection helper loaded (GTK_MODULES).
class SelectedTextRun : public ShortcutRun {};

} // namespace

TEST_F(SelectedTextRun, ShortcutsOverASelectedEntryRunOnItsTextWhicheverKindTheyPrefer) {
    quillpicktest::SelectionAppProcess app;
    ASSERT_TRUE(app.running());
    ASSERT_EQ(app.nextLine(), "active");
    ASSERT_EQ(app.command("entry 6 11 hello world"), "done");

    // The second prefers files: without a provider script for the application its selected text is the
    // context all the same.
    writeShortcuts(
        home.configHome(),
        {{"Recorder.plugin", "/", "Alpha", kKeyF5, true}, {"Recorder.plugin", "/", "Gamma", kKeyF7, false}},
        "Check");
    auto agent = startAgent();
    ASSERT_TRUE(waitUntilServing(*agent)) << agent->errors();

    pressWithControl(kKeyF5);
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup"))
        << readLog(pluginLog) << agent->output() << agent->errors();
    EXPECT_NE(readLog(pluginLog).find("ExamineContext utxt world\nHandleSelection 1 utxt world\n"),
              std::string::npos)
        << readLog(pluginLog) << agent->output();
    EXPECT_TRUE(bezelAppears(agent->pid())) << agent->errors();

    pressWithControl(kKeyF7);
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup", 2)) << readLog(pluginLog) << agent->output();
    EXPECT_NE(readLog(pluginLog).find("HandleSelection 3 utxt world\n"), std::string::npos)
        << readLog(pluginLog) << agent->output();

    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}
