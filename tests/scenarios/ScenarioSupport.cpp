// ScenarioSupport.cpp - the story's home and installed copy: setting up, installing and removing, starting
// the installed programs, ending what they started, and the logs of the stand-in desktop tools.
#include "ScenarioSupport.h"

#include "ConfigDesktopSupport.h"

#include <XvfbDisplay.h>

#include <Carbon/Processes.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

namespace scenarios {

namespace {

// Where the desktop tools the example plug-ins call are stood in for: each call is appended to a log.
const char* kClipboardTool = R"(#!/bin/sh
# xclip stand-in: the text put on the clipboard, one entry per call.
text=$(cat)
printf 'clipboard %s\n%s\n--\n' "$*" "$text" >> "@LOG@"
)";
const char* kMessageTool = R"(#!/bin/sh
# notify-send stand-in: the message shown, one entry per call.
printf 'message %s\n--\n' "$*" >> "@LOG@"
)";

void writeTool(const fs::path& file, std::string script, const fs::path& log) {
    script.replace(script.find("@LOG@"), 5, log.string());
    testsupport::writeFile(file, script);
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// Agents of this user (by the agent's creator code) running from elsewhere than `home`, as "pid program".
std::vector<std::string> agentsOutside(const fs::path& home) {
    std::vector<std::string> agents;
    ProcessSerialNumber psn{0, kNoProcess};
    while (GetNextProcess(&psn) == noErr) {
        ProcessInfoRec info{};
        info.processInfoLength = sizeof info;
        pid_t pid = 0;
        if (GetProcessInformation(&psn, &info) != noErr || info.processSignature != 'KA32' ||
            GetProcessPID(&psn, &pid) != noErr)
            continue;
        std::error_code error;
        std::string program = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
        if (program.rfind(home.string() + "/", 0) != 0)
            agents.push_back(std::to_string(pid) + " " + program);
    }
    return agents;
}

} // namespace

std::string readIfThere(const fs::path& file) {
    std::error_code error;
    return fs::exists(file, error) ? testsupport::readFile(file) : std::string();
}

namespace {

// The screen at a story's first failure, while its windows are still up.
class ScreenAtFailure : public ::testing::EmptyTestEventListener {
  public:
    static Story*& current() {
        static Story* story = nullptr;
        return story;
    }
    static bool& saved() {
        static bool done = false;
        return done;
    }
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (!result.failed() || !current() || saved())
            return;
        saved() = true;
        current()->saveFailureScreen();
    }
};

} // namespace

void Story::saveFailureScreen() const {
    if (display && !m_storyName.empty())
        saveScreen(m_storyName + "-at-failure");
}

void Story::SetUp() {
    static bool listening = false;
    if (!listening) {
        ::testing::UnitTest::GetInstance()->listeners().Append(new ScreenAtFailure);
        listening = true;
    }
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info())
        m_storyName = test->test_suite_name();
    ScreenAtFailure::current() = this;
    ScreenAtFailure::saved() = false;
    KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::openbox);
    // What every program started here inherits: no accessibility bus, X11, the leaks the toolkit and the
    // agent keep until exit skipped, the system's icons and MIME database, and the stand-in tools first.
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GDK_BACKEND", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("GTK_MODULES");
    unsetenv("DESTDIR");
    unsetenv("LD_LIBRARY_PATH");
    setenv("LSAN_OPTIONS", "suppressions=" KEYVANE_LSAN_SUPPRESSIONS ":print_suppressions=0", 1);
    std::string dataDirs = std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "";
    setenv("XDG_DATA_DIRS", (dataDirs + ":/usr/local/share:/usr/share").c_str(), 1);
    configdesktop::shareSystemMimeDatabase(home.dataHome());
    writeTool(tools / "xclip", kClipboardTool, home.root() / "clipboard.log");
    writeTool(tools / "notify-send", kMessageTool, home.root() / "messages.log");
    static const std::string originalPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (tools.string() + ":" + originalPath).c_str(), 1);
    fs::create_directories(maps);
    fs::create_directories(logs);

    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // The status panel counts the agents of every session of the user: one that some other program left
    // running would be taken for this story's.
    std::vector<std::string> others = agentsOutside(home.root());
    ASSERT_TRUE(others.empty()) << "another Keyvane Agent of this user is running: " << others.front();
    ASSERT_TRUE(install());
}

void Story::TearDown() {
    ScreenAtFailure::current() = nullptr;
    // Programs started detached (the agent from the status panel or the login launcher) run from the
    // installed copy in this story's home: they are this story's to end. Asked first, so that what they
    // have printed reaches their logs.
    auto startedHere = [&] {
        std::vector<pid_t> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc", error)) {
            std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::error_code linkError;
            std::string executable = fs::read_symlink(entry.path() / "exe", linkError).string();
            if (!linkError && executable.rfind(home.root().string() + "/", 0) == 0)
                found.push_back(static_cast<pid_t>(std::stoi(name)));
        }
        return found;
    };
    for (pid_t pid : startedHere())
        kill(pid, SIGTERM);
    if (!eventually([&] { return startedHere().empty(); })) {
        for (pid_t pid : startedHere())
            kill(pid, SIGKILL);
    }
    eventually([&] { return runningAgents().empty(); });
    // What the programs said, for a story that went wrong: the last lines of each log.
    if (HasFailure()) {
        // Kept beside the screenshots, with the widget maps, for a look after the run.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        fs::path kept = configdesktop::artefactFolder() / (std::string(test->test_suite_name()) + "-logs");
        std::error_code error;
        fs::remove_all(kept, error);
        fs::create_directories(kept, error);
        fs::copy(logs, kept, fs::copy_options::recursive, error);
        fs::copy(maps, kept, fs::copy_options::recursive, error);
        for (const auto& entry : fs::directory_iterator(logs, error)) {
            std::string text = readIfThere(entry.path());
            if (text.size() > 3000)
                text = "..." + text.substr(text.size() - 3000);
            if (!text.empty())
                std::cerr << "--- " << entry.path().filename().string() << "\n" << text << "\n";
        }
    }
    if (display)
        XCloseDisplay(display);
}

fs::path Story::appBundle() const {
    return prefix() / KEYVANE_INSTALL_LIBDIR / "keyvane/Keyvane.app";
}

fs::path Story::preferencesFile() const {
    return home.configHome() / "preferences/org.keyvane.Keyvane.plist";
}

bool Story::install() {
    fs::path log = logs / "install.log";
    std::string command = "cmake --install '" KEYVANE_BUILD_DIR "' --prefix '" + prefix().string() + "' > '" +
                          log.string() + "' 2>&1";
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << readIfThere(log);
    EXPECT_TRUE(fs::exists(installedManifest()));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(agentProgram());
}

void Story::uninstall() {
    fs::path log = logs / "uninstall.log";
    std::string command =
        "'" + (prefix() / "share/keyvane/uninstall.sh").string() + "' > '" + log.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command << "\n" << readIfThere(log);
}

std::unique_ptr<ChildProcess> Story::startKeyvane() {
    auto app = std::make_unique<ChildProcess>(
        keyvaneLink().string(), std::vector<std::string>{}, logs,
        std::map<std::string, std::string>{{"GTK_MODULES", KEYVANE_WIDGET_MAP_MODULE},
                                           {"KEYVANE_WIDGET_MAP", maps.string()}});
    bool shown =
        eventually([&] { return hasWidget("Keyvane", "Keyvane", "Status…") || !app->isRunning(); }) &&
        app->isRunning();
    EXPECT_TRUE(shown) << "the installed Keyvane showed no main window\n" << app->output() << app->errors();
    return app;
}

std::unique_ptr<ChildProcess> Story::startAgent() {
    auto agent = std::make_unique<ChildProcess>(
        agentProgram().string(), std::vector<std::string>{}, logs,
        std::map<std::string, std::string>{{"GTK_MODULES", KEYVANE_WIDGET_MAP_MODULE},
                                           {"KEYVANE_WIDGET_MAP", maps.string()}});
    bool serving = eventually([&] { return agentServes() || !agent->isRunning(); }) && agent->isRunning();
    EXPECT_TRUE(serving) << agent->output() << agent->errors();
    return agent;
}

std::vector<pid_t> Story::runningAgents() const {
    std::vector<pid_t> found;
    std::error_code error;
    fs::path wanted = fs::weakly_canonical(agentProgram(), error);
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code linkError;
        fs::path executable = fs::read_symlink(entry.path() / "exe", linkError);
        if (!linkError && executable == wanted)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

std::string Story::clipboardLog() const {
    return readIfThere(home.root() / "clipboard.log");
}

std::string Story::messageLog() const {
    return readIfThere(home.root() / "messages.log");
}

bool Story::waitForClipboard(const std::string& text, size_t count) const {
    return eventually([&] { return agentdesktop::countOf(clipboardLog(), text) >= count; });
}

bool Story::waitForMessage(const std::string& text, size_t count) const {
    return eventually([&] { return agentdesktop::countOf(messageLog(), text) >= count; });
}

std::string execProgramOf(const std::string& desktopEntry) {
    size_t start = desktopEntry.find("\nExec=");
    if (start == std::string::npos)
        return {};
    start += 6;
    std::string line = desktopEntry.substr(start, desktopEntry.find('\n', start) - start);
    if (!line.empty() && line.front() == '"')
        return line.substr(1, line.find('"', 1) - 1);
    return line.substr(0, line.find(' '));
}

} // namespace scenarios
