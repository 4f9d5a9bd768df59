// RemovalStory.cpp - removing everything as the README says: the installed uninstaller, run while Keyvane
// and its agent run with the helper installed and the agent a login item. Both quit first, nothing
// installed is left, the preferences stay, and an install later finds the user's hot keys again.
#include "ScenarioSupport.h"

#include <algorithm>
#include <sstream>

using namespace scenarios;
using agentdesktop::kKeyF5;

namespace {

class Removal : public Story {
  protected:
    // Files (not folders) left under a folder of the home.
    std::vector<std::string> filesUnder(const fs::path& folder) const {
        std::vector<std::string> files;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it);
             it.increment(error))
            if (!it->is_directory())
                files.push_back(it->path().string());
        return files;
    }
};

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

} // namespace

TEST_F(Removal, NothingInstalledIsLeftButThePreferencesWhichTheNextInstallFindsAgain) {
    writeShortcuts(
        {{StoredShortcut{"TextActions.plugin", "UPPERCASE", kControlModifier, kKeyF5.virtualCode, true},
          "/Change Case"}});
    std::vector<std::string> manifest;
    {
        std::istringstream lines(testsupport::readFile(installedManifest()));
        for (std::string line; std::getline(lines, line);)
            manifest.push_back(line);
    }
    ASSERT_FALSE(manifest.empty());

    auto keyvane = startKeyvane();
    // The user had installed the helper, added the login item and started the agent.
    ASSERT_TRUE(installHelperFromPanel());
    ASSERT_TRUE(pressInStatusPanel("Add", ""));
    ASSERT_TRUE(eventually([&] { return countWidgets("Keyvane", "Status", "Remove") == 2; }))
        << describe(widgetsOf("Keyvane"));
    ASSERT_TRUE(pressInStatusPanel("Start", "Stop"));
    ASSERT_TRUE(fs::exists(autostartEntry()));

    fs::path servicesEntry = home.dataHome() / "macplatform/services/org.keyvane.KeyvaneAgent.plist";
    ASSERT_TRUE(eventually([&] { return fs::exists(servicesEntry); }));
    ASSERT_EQ(runningAgents().size(), 1u);

    // Everything still runs, the hot keys live: the uninstaller quits the agent and Keyvane first.
    std::string preferences = testsupport::readFile(preferencesFile());
    uninstall();
    EXPECT_TRUE(runningAgents().empty()) << "the agent still runs with its hot keys";
    EXPECT_FALSE(keyvane->isRunning()) << "Keyvane still runs";
    EXPECT_NE(keyvane->output().find("Keyvane->quit requested"), std::string::npos) << keyvane->output();
    EXPECT_TRUE(saveScreen("removal-uninstalled"));
    EXPECT_FALSE(fs::exists(servicesEntry)) << "the Services entry names a removed agent";
    EXPECT_FALSE(helperInstalled());
    fs::path loginItems = home.configHome() / "preferences/loginwindow.plist";
    EXPECT_EQ(readIfThere(loginItems).find(agentBundle().string()), std::string::npos)
        << "the agent is still a login item:\n"
        << readIfThere(loginItems);

    std::vector<std::string> left;
    for (const std::string& file : manifest)
        if (fs::exists(fs::symlink_status(file)))
            left.push_back(file);
    EXPECT_TRUE(left.empty()) << "left after the uninstall:\n" << joined(left);
    for (const fs::path& folder :
         {prefix() / "bin", appBundle(), prefix() / "share/contextual-menu-items",
          prefix() / KEYVANE_INSTALL_LIBDIR / "macplatform", home.home() / ".local/lib/input-managers"})
        EXPECT_TRUE(filesUnder(folder).empty()) << "files left in " << folder << ":\n"
                                                << joined(filesUnder(folder));
    fs::path gtkSettings = home.configHome() / "gtk-3.0/settings.ini";
    if (fs::exists(gtkSettings)) {
        EXPECT_EQ(testsupport::readFile(gtkSettings).find("quillpick"), std::string::npos)
            << testsupport::readFile(gtkSettings);
    }
    EXPECT_FALSE(fs::exists(autostartEntry())) << "the session would still run a launcher that is gone:\n"
                                               << testsupport::readFile(autostartEntry());
    EXPECT_EQ(testsupport::readFile(preferencesFile()), preferences) << "the preferences stay as they were";

    // Installed again, Keyvane lists the hot key the user had set.
    ASSERT_TRUE(install());
    auto again = startKeyvane();
    bool listed = eventually([&] {
        std::vector<std::string> rows = listRows("Keyvane", "Keyvane");
        return std::any_of(rows.begin(), rows.end(),
                           [](const std::string& row) { return row.find("UPPERCASE") != std::string::npos; });
    });
    EXPECT_TRUE(listed) << describe(widgetsOf("Keyvane"));
    EXPECT_TRUE(saveScreen("removal-reinstalled-main-window"));
}
