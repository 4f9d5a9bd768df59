// FirstRunStory.cpp - a new user's first session with the installed Keyvane: bind a text command and a file
// command in the window, install the text-selection helper and start the agent from the status panel, then
// use both hot keys over a GTK editor whose text is selected and whose files a provider script names.
#include "ScenarioSupport.h"

#include "SelectionAppProcess.h"

#include <fstream>
#include <sstream>

using namespace scenarios;
using agentdesktop::kKeyF5;
using agentdesktop::kKeyF7;

namespace {

class FirstRun : public Story {};

// The libraries a process has loaded.
std::string mapsOf(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream contents;
    contents << maps.rdbuf();
    return contents.str();
}

} // namespace

TEST_F(FirstRun, BothHotKeysBoundInTheWindowRunTheirCommandsOverAGtkEditor) {
    // The editor's documents, which the provider script the user wrote for it names.
    fs::path report = home.root() / "documents/report.txt";
    fs::path notes = home.root() / "documents/notes.txt";
    testsupport::writeFile(report, "quarterly figures");
    testsupport::writeFile(notes, "ideas");
    addFileProviderForSelectionApp({report, notes});

    ASSERT_FALSE(fs::exists(preferencesFile())) << "a fresh home has no preferences";
    auto keyvane = startKeyvane();
    EXPECT_TRUE(saveScreen("first-run-main-window"));

    ASSERT_TRUE(assignHotKey("Text:", {"Change Case", "UPPERCASE"}, kKeyF5, "F5"));
    ASSERT_TRUE(assignHotKey("File:", {"Copy Path"}, kKeyF7, "F7"));
    EXPECT_TRUE(saveScreen("first-run-two-hot-keys"));
    // The window's list shows both, with their keys.
    std::vector<std::string> rows = listRows("Keyvane", "Keyvane");
    ASSERT_EQ(rows.size(), 2u) << describe(widgetsOf("Keyvane"));
    EXPECT_NE(rows[0].find("UPPERCASE"), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find("F5"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("Copy Path"), std::string::npos) << rows[1];
    EXPECT_NE(rows[1].find("F7"), std::string::npos) << rows[1];

    std::vector<StoredShortcut> stored = storedShortcuts();
    ASSERT_EQ(stored.size(), 2u) << testsupport::readFile(preferencesFile());
    EXPECT_EQ(stored[0].plugin, "TextActions.plugin");
    EXPECT_EQ(stored[0].name, "UPPERCASE");
    EXPECT_EQ(stored[0].keyCode, kKeyF5.virtualCode);
    EXPECT_EQ(stored[0].modifiers, kControlModifier);
    EXPECT_TRUE(stored[0].prefersText) << "chosen from the text commands";
    EXPECT_EQ(stored[1].plugin, "FileActions.plugin");
    EXPECT_EQ(stored[1].name, "Copy Path");
    EXPECT_EQ(stored[1].keyCode, kKeyF7.virtualCode);
    EXPECT_EQ(stored[1].modifiers, kControlModifier);
    EXPECT_FALSE(stored[1].prefersText) << "chosen from the file commands";

    // The status panel: the helper for GTK applications, then the agent.
    ASSERT_TRUE(runningAgents().empty());
    ASSERT_TRUE(installHelperFromPanel());
    ASSERT_TRUE(pressInStatusPanel("Start", "Stop"));
    ASSERT_EQ(runningAgents().size(), 1u);
    ASSERT_TRUE(eventually(agentServes));
    EXPECT_TRUE(saveScreen("first-run-status-panel"));

    // An editor started now loads the helper the panel installed; its text is selected.
    quillpicktest::SelectionAppProcess editor;
    ASSERT_TRUE(editor.running());
    ASSERT_EQ(editor.nextLine(), "active");
    EXPECT_TRUE(eventually([&] { return mapsOf(editor.pid()).find("libquillpick.so") != std::string::npos; }))
        << "the editor did not load the installed helper";
    ASSERT_TRUE(activateWindow("Selection"));
    ASSERT_EQ(editor.command("text 0 -1 hello scenario"), "done");

    pressWithControl(kKeyF5);
    EXPECT_TRUE(waitForClipboard("HELLO SCENARIO")) << clipboardLog();

    pressWithControl(kKeyF7);
    EXPECT_TRUE(waitForClipboard(report.string() + "\n" + notes.string() + "\n--")) << clipboardLog();
    EXPECT_TRUE(saveScreen("first-run-after-hot-keys"));
    EXPECT_EQ(runningAgents().size(), 1u) << "the agent is still running";
}
