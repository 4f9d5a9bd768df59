// AgentLifecycleStory.cpp - the agent stopped and started again from the status panel, and started by a
// log-in through the login item the panel adds: each time a new process that answers the hot keys.
#include "ScenarioSupport.h"

#include "SelectionAppProcess.h"

#include <CoreFoundation/CFPreferences.h>

using namespace scenarios;
using agentdesktop::kKeyF7;

namespace {

class AgentLifecycle : public Story {
  protected:
    // The front application's document name lands on the clipboard once more.
    void expectHotKeyAnswered(size_t times) {
        ASSERT_TRUE(eventually(agentServes));
        ASSERT_TRUE(activateWindow("Selection"));
        pressWithControl(kKeyF7);
        EXPECT_TRUE(waitForClipboard("report.txt\n--", times)) << clipboardLog();
    }

    pid_t onlyAgent() {
        std::vector<pid_t> agents = runningAgents();
        EXPECT_EQ(agents.size(), 1u);
        return agents.empty() ? -1 : agents.front();
    }

    // Whether the "loginwindow" login items list the installed agent.
    bool loginItemsNameTheAgent() {
        CFPreferencesAppSynchronize(CFSTR("loginwindow"));
        CFRetainPtr<CFPropertyListRef> items = adoptCF(
            CFPreferencesCopyAppValue(CFSTR("AutoLaunchedApplicationDictionary"), CFSTR("loginwindow")));
        if (!items || CFGetTypeID(items.get()) != CFArrayGetTypeID())
            return false;
        auto list = static_cast<CFArrayRef>(items.get());
        for (CFIndex index = 0; index < CFArrayGetCount(list); ++index) {
            auto item = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, index));
            auto path = item && CFGetTypeID(item) == CFDictionaryGetTypeID()
                            ? static_cast<CFStringRef>(CFDictionaryGetValue(item, CFSTR("Path")))
                            : nullptr;
            char buffer[4096] = "";
            if (path && CFGetTypeID(path) == CFStringGetTypeID() &&
                CFStringGetCString(path, buffer, sizeof buffer, kCFStringEncodingUTF8) &&
                fs::weakly_canonical(buffer) == fs::weakly_canonical(agentBundle()))
                return true;
        }
        return false;
    }
};

} // namespace

TEST_F(AgentLifecycle, RestartedFromThePanelAndStartedAtLogInTheAgentAnswersEachTime) {
    fs::path report = home.root() / "documents/report.txt";
    testsupport::writeFile(report, "quarterly figures");
    addFileProviderForSelectionApp({report});
    writeShortcuts(
        {{StoredShortcut{"FileActions.plugin", "Copy Name", kControlModifier, kKeyF7.virtualCode, false},
          "/"}});

    auto keyvane = startKeyvane();
    quillpicktest::SelectionAppProcess application;
    ASSERT_TRUE(application.running());
    ASSERT_EQ(application.nextLine(), "active");

    ASSERT_TRUE(pressInStatusPanel("Start", "Stop"));
    pid_t first = onlyAgent();
    expectHotKeyAnswered(1);

    // Restart: stop, and the process is gone; start, and a new one answers.
    ASSERT_TRUE(pressInStatusPanel("Stop", "Start"));
    EXPECT_TRUE(eventually([&] { return runningAgents().empty(); }));
    ASSERT_TRUE(pressInStatusPanel("Start", "Stop"));
    pid_t second = onlyAgent();
    EXPECT_NE(second, first);
    expectHotKeyAnswered(2);

    // The login item: the panel adds it and makes sure the session's launcher runs at log-in.
    ASSERT_TRUE(pressInStatusPanel("Add", "Remove"));
    EXPECT_TRUE(loginItemsNameTheAgent());
    ASSERT_TRUE(fs::exists(autostartEntry()));
    std::string launcher = execProgramOf(testsupport::readFile(autostartEntry()));
    ASSERT_FALSE(launcher.empty()) << testsupport::readFile(autostartEntry());
    EXPECT_EQ(fs::weakly_canonical(launcher).string().rfind(prefix().string(), 0), 0u)
        << launcher << " is not the installed launcher";
    EXPECT_TRUE(saveScreen("agent-login-item-added"));

    // Log out (the agent ends with the session) and log in: the session runs the autostart entry.
    ASSERT_TRUE(pressInStatusPanel("Stop", "Start"));
    ASSERT_TRUE(eventually([&] { return runningAgents().empty(); }));
    ChildProcess session(launcher, {}, logs);
    EXPECT_TRUE(eventually([&] { return !session.isRunning(); })) << session.errors();
    ASSERT_TRUE(eventually([&] { return runningAgents().size() == 1; })) << session.errors();
    pid_t third = onlyAgent();
    EXPECT_NE(third, second);
    expectHotKeyAnswered(3);

    // Removed again: the login items no longer name the agent.
    ASSERT_TRUE(pressInStatusPanel("Remove", "Add"));
    EXPECT_FALSE(loginItemsNameTheAgent());
}
