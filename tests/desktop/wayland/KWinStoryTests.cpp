// KWinStoryTests.cpp - the agent in a KDE Plasma session: a hot key that kglobalaccel signals runs a
// plug-in's command on the text selected in a GTK 3 application, the application found in front through
// the KWin script's reports and its text told by the helper it carries; ending, the agent takes its
// shortcut and its script away.
#include "ExecutionDesktopSupport.h"
#include "SelectionAppProcess.h"

#include <HeadlessKWin.h>

#include <gio/gio.h>
#include <glib.h>

#include <linux/input-event-codes.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>

using namespace executiondesktop;
using testsupport::Hold;

namespace {

class KWinStory : public ::testing::Test {
  protected:
    void SetUp() override {
        kwin = std::make_unique<HeadlessKWin>();
        if (!kwin->started())
            GTEST_SKIP() << kwin->why();
        // Every program the story starts inherits the session: Wayland, KWin's bus, no X display, no sway.
        unsetenv("DISPLAY");
        unsetenv("SWAYSOCK");
        setenv("WAYLAND_DISPLAY", (kwin->runtimeFolder() + "/" + HeadlessKWin::kWaylandDisplay).c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", kwin->busAddress().c_str(), 1);
        setenv("XDG_SESSION_TYPE", "wayland", 1);
        setenv("GDK_BACKEND", "wayland", 1);
        // The agent writes its KWin script into its runtime folder, which KWin, running as another user
        // here, must be able to reach.
        namespace fs = std::filesystem;
        for (const fs::path& folder : {home.root(), home.root() / "runtime"})
            fs::permissions(folder, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
        installRecorder(home.dataHome());
    }

    std::unique_ptr<ChildProcess> startAgent() {
        const char* dirs = std::getenv("XDG_DATA_DIRS");
        std::map<std::string, std::string> overrides{
            {"KEYVANE_TEST_PLUGIN_LOG", pluginLog.string()},
            {"XDG_DATA_DIRS", std::string(dirs ? dirs : "") + ":/usr/local/share:/usr/share"}};
        auto agent = std::make_unique<ChildProcess>(agentProgram(), std::vector<std::string>{},
                                                    home.root() / "logs", overrides);
        EXPECT_GT(agent->pid(), 0);
        return agent;
    }

    testsupport::TempHome home;
    std::filesystem::path pluginLog = home.root() / "plugin.log";
    std::unique_ptr<HeadlessKWin> kwin;
};

// A call to KWin on the story's bus; its reply, or nothing.
GVariant* callKWin(const HeadlessKWin& kwin, const char* service, const char* path, const char* interface,
                   const char* method, GVariant* parameters, const char* replyType) {
    g_autoptr(GDBusConnection) bus = g_dbus_connection_new_for_address_sync(
        kwin.busAddress().c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    return bus ? g_dbus_connection_call_sync(bus, service, path, interface, method, parameters,
                                             G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
                                             nullptr)
               : nullptr;
}

// How many actions kglobalaccel keeps under the platform's component; -1 when it did not answer.
int platformActionCount(const HeadlessKWin& kwin) {
    const char* component[] = {"macplatform", nullptr};
    g_autoptr(GVariant) reply =
        callKWin(kwin, "org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel",
                 "allActionsForComponent", g_variant_new("(^as)", component), "(aas)");
    if (!reply)
        return -1;
    g_autoptr(GVariant) actions = g_variant_get_child_value(reply, 0);
    return int(g_variant_n_children(actions));
}

bool scriptLoaded(const HeadlessKWin& kwin, pid_t agent) {
    std::string name = "macplatform-front-window-" + std::to_string(agent);
    g_autoptr(GVariant) reply = callKWin(kwin, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                         "isScriptLoaded", g_variant_new("(s)", name.c_str()), "(b)");
    gboolean loaded = FALSE;
    if (reply)
        g_variant_get(reply, "(b)", &loaded);
    return loaded;
}

} // namespace

TEST_F(KWinStory, AHotKeyRunsTheCommandOnTheSelectedTextEachTime) {
    quillpicktest::SelectionAppProcess app;
    ASSERT_TRUE(app.running());
    ASSERT_EQ(app.nextLine(), "active");
    ASSERT_EQ(app.command("entry 6 11 hello world"), "done");

    writeShortcuts(home.configHome(), {{"Recorder.plugin", "/", "Alpha", kKeyF5, true}}, "Check");
    auto agent = startAgent();
    ASSERT_TRUE(eventually([&] { return agentPortIsServed() || !agent->isRunning(); }) && agent->isRunning())
        << agent->errors();
    EXPECT_NE(agent->errors().find("KDE Plasma session"), std::string::npos) << agent->errors();

    // Pressed as a hand presses it, twice: each press runs the command once, on the application's text.
    ASSERT_EQ(kwin->pressLikeAHand({KEY_LEFTCTRL}, KEY_F5, Hold::held), "");
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup")) << readLog(pluginLog) << agent->errors();
    EXPECT_NE(readLog(pluginLog).find("ExamineContext utxt world\nHandleSelection 1 utxt world\n"),
              std::string::npos)
        << readLog(pluginLog) << agent->errors();

    ASSERT_EQ(kwin->pressLikeAHand({KEY_LEFTCTRL}, KEY_F5, Hold::tapped), "");
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup", 2)) << readLog(pluginLog) << agent->errors();
    EXPECT_EQ(countOf(readLog(pluginLog), "HandleSelection 1 utxt world\n"), 2u) << readLog(pluginLog);
    EXPECT_EQ(platformActionCount(*kwin), 1);
    EXPECT_TRUE(scriptLoaded(*kwin, agent->pid()));

    // Ending, the agent leaves nothing in KWin: no shortcut kept for it, no script.
    pid_t agentPid = agent->pid();
    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
    EXPECT_EQ(platformActionCount(*kwin), 0);
    EXPECT_FALSE(scriptLoaded(*kwin, agentPid));
}

// An agent killed with its hot key bound leaves the key to kglobalaccel for the rest of the session; the
// next agent takes it back, and the key runs its command again.
TEST_F(KWinStory, AnAgentStartedAfterOneWasKilledHasItsHotKeyBack) {
    quillpicktest::SelectionAppProcess app;
    ASSERT_TRUE(app.running());
    ASSERT_EQ(app.nextLine(), "active");
    ASSERT_EQ(app.command("entry 6 11 hello world"), "done");
    writeShortcuts(home.configHome(), {{"Recorder.plugin", "/", "Alpha", kKeyF5, true}}, "Check");

    auto killed = startAgent();
    ASSERT_TRUE(eventually([&] { return agentPortIsServed() || !killed->isRunning(); }) &&
                killed->isRunning())
        << killed->errors();
    ASSERT_EQ(platformActionCount(*kwin), 1);
    ::kill(killed->pid(), SIGKILL);
    ASSERT_TRUE(eventually([&] { return !killed->isRunning(); }));
    EXPECT_EQ(platformActionCount(*kwin), 1) << "the killed agent's action is still bound";

    auto agent = startAgent();
    ASSERT_TRUE(eventually([&] { return agentPortIsServed() || !agent->isRunning(); }) && agent->isRunning())
        << agent->errors();
    EXPECT_NE(agent->errors().find("left in kglobalaccel by a process that has ended"), std::string::npos)
        << agent->errors();
    EXPECT_EQ(platformActionCount(*kwin), 1);
    ASSERT_EQ(kwin->pressLikeAHand({KEY_LEFTCTRL}, KEY_F5, Hold::held), "");
    ASSERT_TRUE(waitForLog(pluginLog, "PostMenuCleanup")) << readLog(pluginLog) << agent->errors();
    EXPECT_EQ(countOf(readLog(pluginLog), "HandleSelection 1 utxt world\n"), 1u) << readLog(pluginLog);
    EXPECT_EQ(agent->terminate(), 0) << agent->errors();
}
