// ProviderContextRunTests.cpp - a provider script gives the front application's files: the kind of context a
// shortcut prefers is tried first, the other only when the first yields nothing.
#include "ExecutionDesktopSupport.h"
#include "SelectionAppProcess.h"

#include <fstream>

using namespace executiondesktop;

namespace {

// The agent copy whose provider script for the test GTK application lists the files named in a file.
class ProviderContextRun : public ShortcutRun {
  protected:
    void listFiles(const std::vector<std::filesystem::path>& files) {
        std::string lines;
        for (const auto& file : files)
            lines += file.string() + "\n";
        testsupport::writeFile(listing, lines);
    }

    std::filesystem::path listing = home.root() / "provider-files.txt";
};

} // namespace

TEST_F(ProviderContextRun, EachShortcutGetsItsPreferredKindAndTheOtherWhenThatYieldsNothing) {
    quillpicktest::SelectionAppProcess app;
    ASSERT_TRUE(app.running());
    ASSERT_EQ(app.nextLine(), "active");
    ASSERT_EQ(app.command("entry 6 11 hello world"), "done");
    std::filesystem::path document = home.root() / "document.txt";
    testsupport::writeFile(document, "text");
    listFiles({document});

    writeShortcuts(
        home.configHome(),
        {{"Recorder.plugin", "/", "Alpha", kKeyF5, false}, {"Recorder.plugin", "/", "Gamma", kKeyF7, true}},
        "Check");
    auto agent = startAgent(KEYVANE_PROVIDER_AGENT, {{"KEYVANE_TEST_PROVIDER_FILES", listing.string()}});
    ASSERT_TRUE(waitUntilServing(*agent)) << agent->errors();

    pressWithControl(kKeyF5);
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup"))
        << readLog(pluginLog) << agent->output() << agent->errors();
    EXPECT_NE(readLog(pluginLog).find("HandleSelection 1 list 1\n"), std::string::npos)
        << readLog(pluginLog) << agent->output();

    // Text first, and the text is there: the files the script would give are not asked for.
    pressWithControl(kKeyF7);
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup", 2)) << readLog(pluginLog) << agent->output();
    EXPECT_NE(readLog(pluginLog).find("HandleSelection 3 utxt world\n"), std::string::npos)
        << readLog(pluginLog) << agent->output();

    // Files first, but the script finds none: the selected text is asked for next.
    listFiles({});
    pressWithControl(kKeyF5);
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup", 3)) << readLog(pluginLog) << agent->output();
    EXPECT_NE(readLog(pluginLog).find("HandleSelection 1 utxt world\n"), std::string::npos)
        << readLog(pluginLog) << agent->output();

    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}
