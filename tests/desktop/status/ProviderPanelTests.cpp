// ProviderPanelTests.cpp - the two provider lists on a display: tags, the Edit button, opening a script.
#include "StatusDesktopSupport.h"

#include <ProviderPanel.h>

#include <TempHome.h>
#include <XvfbDisplay.h>

#include <AppKit/NSButton.h>

#include <fstream>

using namespace statusdesktop;
namespace fs = std::filesystem;

namespace {

// Every entry counts, including hidden files and subfolders; a folder that cannot be opened gives
// 0 because the error code ends the loop at once.
size_t filesIn(const fs::path& folder) {
    std::error_code error;
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        (void)entry;
        ++count;
    }
    return count;
}

// Asks the controller the way the table would, with no column; anything that is not a string shows
// as a placeholder, so a failing comparison says what came back.
std::string rowText(ProviderListController& controller, NSInteger row) {
    CFRetainPtr<CFTypeRef> value = controller.objectValueForTableColumn(controller.tableView(), nullptr, row);
    return value && CFGetTypeID(value.get()) == CFStringGetTypeID()
               ? utf8(static_cast<CFStringRef>(value.get()))
               : "(not a string)";
}

class ProviderPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::none);
        prepareInheritedEnvironment();
        NSApplication::sharedApplication();
    }
    testsupport::TempHome home;
};

} // namespace

TEST_F(ProviderPanelTest, TheTagsPickTheTextAndTheAliasList) {
    ProviderPanel panel = LoadProviderPanel();
    ASSERT_TRUE(panel.nib);
    ASSERT_TRUE(panel.textProviders && panel.aliasProviders && panel.window);
    ASSERT_NE(panel.textProviders->tableView(), nullptr);
    ASSERT_NE(panel.aliasProviders->tableView(), nullptr);
    EXPECT_EQ(panel.textProviders->tableView()->tag(), 0);
    EXPECT_EQ(panel.aliasProviders->tableView()->tag(), 1);
    EXPECT_FALSE(panel.textProviders->isAliasList());
    EXPECT_TRUE(panel.aliasProviders->isAliasList());

    fs::path resources = kAgentBundle / "Contents/Resources";
    // Each list holds one built-in row plus one row per file in its bundle folder, so adding a
    // script to the bundle does not break these counts.
    EXPECT_EQ(size_t(panel.textProviders->tableView()->numberOfRows()),
              1 + filesIn(resources / "Text Context Providers"));
    EXPECT_EQ(size_t(panel.aliasProviders->tableView()->numberOfRows()),
              1 + filesIn(resources / "Alias Context Providers"));
    EXPECT_EQ(rowText(*panel.textProviders, 0), localized("Quillpick (built-in)"));
    EXPECT_EQ(rowText(*panel.aliasProviders, 0), localized("Finder (built-in)"));
    EXPECT_EQ(rowText(*panel.textProviders, 1), "xterm") << "the name the agent matches, without extension";
    // Nothing is selected when the panel loads, so the Edit button starts disabled.
    EXPECT_EQ(panel.textProviders->tableView()->numberOfSelectedRows(), 0);
    EXPECT_FALSE(panel.textProviders->editButton()->isEnabled());
}

TEST_F(ProviderPanelTest, TheEditButtonIsEnabledForExactlyOneScriptRow) {
    ProviderPanel panel = LoadProviderPanel();
    ASSERT_TRUE(panel.textProviders && panel.textProviders->tableView());
    NSTableView* table = panel.textProviders->tableView();
    NSButton* edit = panel.textProviders->editButton();
    ASSERT_NE(edit, nullptr);
    ASSERT_GE(table->numberOfRows(), 2);
    // Without multiple selection the {0, 1} case could not select two rows.
    table->setAllowsMultipleSelection(true);
    struct Case {
        NSIndexSet rows;
        bool enabled;
    };
    // Row 1 is a script and row 0 is the built-in one; going back to row 1 after row 0 checks that
    // the button is enabled again, not only at first.
    const Case cases[] = {{{1}, true}, {{0}, false}, {{1}, true}, {{0, 1}, false}, {{}, false}};
    for (const Case& c : cases) {
        // The second argument leaves the earlier selection out, so each case starts from its own
        // rows only.
        table->selectRowIndexes(c.rows, false);
        EXPECT_EQ(edit->isEnabled(), c.enabled) << c.rows.count() << " rows from " << c.rows.firstIndex();
    }
}

TEST_F(ProviderPanelTest, ADoubleClickOpensTheScriptInTheDesktopsApplication) {
    // The probe is the desktop's application for scripts of this user (the MIME database is the system's).
    fs::path log = home.root() / "probe.log";
    // The probe reads these from the environment it inherits, so they must be set before the panel
    // launches it.
    setenv("LAUNCH_PROBE_LOG", log.c_str(), 1);
    setenv("LAUNCH_PROBE_STAY", "0", 1);
    testsupport::writeFile(
        home.dataHome() / "applications/keyvane-probe.desktop",
        "[Desktop Entry]\nType=Application\nName=Probe\nExec=" + std::string(LAUNCH_PROBE) +
            " %f\nMimeType=text/x-lua;text/plain;application/x-lua;\n");
    // The probe is the default for all three types a Lua script may be given, so whichever one the
    // system's MIME database picks, the script opens in the probe.
    testsupport::writeFile(
        home.configHome() / "mimeapps.list",
        "[Default Applications]\ntext/x-lua=keyvane-probe.desktop\ntext/plain=keyvane-probe.desktop\n"
        "application/x-lua=keyvane-probe.desktop\n");

    ProviderPanel panel = LoadProviderPanel();
    ASSERT_TRUE(panel.textProviders && panel.textProviders->tableView());
    NSTableView* table = panel.textProviders->tableView();
    table->selectRowIndexes({0}, false);
    // Row 0 is double-clicked first so that, if it opened anything, the log would hold a second
    // line and the last check would fail.
    table->performDoubleClickOnRow(0); // the built-in row opens nothing
    table->selectRowIndexes({1}, false);
    table->performDoubleClickOnRow(1);
    // Opening goes through another process, so the test waits for the log file to appear instead
    // of reading it at once.
    ASSERT_TRUE(runUntil([&] { return fs::exists(log); }));
    std::ifstream in(log);
    std::string line;
    std::getline(in, line);
    EXPECT_NE(
        line.find("arg=" + (kAgentBundle / "Contents/Resources/Text Context Providers/xterm.lua").string()),
        std::string::npos)
        << line;
    EXPECT_FALSE(std::getline(in, line)) << "one opening only";
}

TEST_F(ProviderPanelTest, TheUsersOwnScriptsFollowTheBundlesOnes) {
    fs::path own = home.dataHome() / "keyvane" / "Text Context Providers";
    testsupport::writeFile(own / "mousepad.lua", "return nil");
    // The hidden file and the editor's backup must not become rows; only mousepad adds one, placed
    // after the built-in row and the bundled scripts, at index bundled + 1.
    testsupport::writeFile(own / ".hidden.lua", "return nil");
    testsupport::writeFile(own / "mousepad.lua~", "-- an editor's backup");

    ProviderPanel panel = LoadProviderPanel();
    ASSERT_TRUE(panel.textProviders && panel.textProviders->tableView());
    size_t bundled = filesIn(kAgentBundle / "Contents/Resources/Text Context Providers");
    ASSERT_EQ(size_t(panel.textProviders->tableView()->numberOfRows()), 1 + bundled + 1);
    EXPECT_EQ(rowText(*panel.textProviders, NSInteger(bundled + 1)), "mousepad");
    // The user's file sits in the text folder, so the alias list keeps its bundle count.
    EXPECT_EQ(size_t(panel.aliasProviders->tableView()->numberOfRows()),
              1 + filesIn(kAgentBundle / "Contents/Resources/Alias Context Providers"))
        << "the alias list has its own folder";
}
