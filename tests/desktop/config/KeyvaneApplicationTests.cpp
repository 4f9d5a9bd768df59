// KeyvaneApplicationTests.cpp - the Keyvane program on a private display with the real agent: the older
// domain's list taken over once, announced to the agent at once, and the main window's picture. Before Xlib:
// its None macro would clash with the test framework.
#include <AgentDesktopSupport.h>

#include "ConfigDesktopSupport.h"

#include <XvfbDisplay.h>

using namespace agentdesktop;
using namespace configdesktop;

namespace {

constexpr const char* kKeyvaneProgram = KEYVANE_CONFIG_BUNDLE "/Contents/MacOS/Keyvane";

std::string domainPath(const testsupport::TempHome& home, CFStringRef domain) {
    char name[256];
    CFStringGetCString(domain, name, sizeof name, kCFStringEncodingUTF8);
    return (home.configHome() / "preferences" / (std::string(name) + ".plist")).string();
}

// A list of one Recorder command bound to Control and the key, as the older agent kept it (no "VERSION").
void writeOlderDomain(const testsupport::TempHome& home, const std::string& command, Key key) {
    testsupport::writeFile(
        domainPath(home, kKeyvaneOld32Identifier),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>CM_SHORTCUTS</key><array><dict><key>PLUGIN</key><string>Recorder.plugin</string>"
        "<key>SUBMENU</key><string>/</string><key>NAME</key><string>" +
            command + "</string><key>KEYCHAR</key><string>k</string><key>MODIFIERS</key><integer>" +
            std::to_string(kControlKey) + "</integer><key>KEYCODE</key><integer>" +
            std::to_string(key.virtualCode) +
            "</integer><key>PREFERS_TEXT_CONTEXT</key><false/></dict></array></dict></plist>\n");
}

class KeyvaneApplication : public ::testing::Test {
  protected:
    void SetUp() override {
        KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::openbox);
        SetKeyvaneIdentifiers();
        installRecorder(home.dataHome());
        shareSystemMimeDatabase(home.dataHome());
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display)
            XCloseDisplay(display);
    }

    std::unique_ptr<ChildProcess> start(const char* program) {
        return std::make_unique<ChildProcess>(
            program, std::vector<std::string>{}, home.root() / "logs",
            std::map<std::string, std::string>{{"KEYVANE_TEST_PLUGIN_LOG", pluginLog.string()}});
    }

    Window waitForMainWindow(const ChildProcess& app) {
        Window window = 0;
        eventually([&] { return (window = findWindowNamed(display, "Keyvane")) != 0 || !app.isRunning(); });
        return window;
    }

    testsupport::TempHome home;
    std::filesystem::path pluginLog = home.root() / "plugin.log";
    Display* display = nullptr;
};

} // namespace

TEST_F(KeyvaneApplication, TheOlderListIsTakenOverOnceAndTheAgentAnswersItsHotKeyAtOnce) {
    writeOlderDomain(home, "Alpha", kKeyF8);
    auto agent = start(agentProgram());
    ASSERT_TRUE(eventually([&] { return agentPortIsServed() || !agent->isRunning(); })) << agent->errors();

    auto app = start(kKeyvaneProgram);
    Window window = waitForMainWindow(*app);
    ASSERT_NE(window, 0u) << app->output() << app->errors();
    std::string shared = readLog(domainPath(home, kKeyvaneIdentifier));
    EXPECT_NE(shared.find("<key>VERSION</key>"), std::string::npos) << shared;
    EXPECT_NE(shared.find("<string>Alpha</string>"), std::string::npos) << shared;

    // The agent was told: the migrated hot key works without restarting it.
    ASSERT_TRUE(roundTrip());
    pressWithControl(kKeyF8);
    EXPECT_TRUE(waitForLog(pluginLog, "HandleSelection 1")) << readLog(pluginLog) << agent->output();

    EXPECT_TRUE(saveWindowPicture(display, window, artefactFolder() / "keyvane-main-window.png"));
    app->terminate();

    // The next start finds the shared domain versioned and leaves it alone.
    writeOlderDomain(home, "Gamma", kKeyF9);
    auto again = start(kKeyvaneProgram);
    ASSERT_NE(waitForMainWindow(*again), 0u) << again->errors();
    shared = readLog(domainPath(home, kKeyvaneIdentifier));
    EXPECT_NE(shared.find("<string>Alpha</string>"), std::string::npos) << shared;
    EXPECT_EQ(shared.find("Gamma"), std::string::npos) << shared;
    again->terminate();
    // The agent's own ending is its tests' business; here it only has to go.
    agent->terminate();
}
