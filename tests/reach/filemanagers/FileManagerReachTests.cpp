// FileManagerReachTests.cpp - the real file managers of the desktop in front of the real agent: a
// files-preferring hot key gets the selected files in the view's order, or the folder shown when nothing
// is selected; a text-preferring one finds no text there and falls through to the same files.
#include "ExecutionDesktopSupport.h"

#include "AnsweredSelection.h"

#include <AE/AEDescOwner.h>

#include <HandPress.h>
#include <XConnection.h>

#include <signal.h>
#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <functional>

using namespace executiondesktop;
namespace fs = std::filesystem;

namespace {

// The program's parent process ID, from /proc.
pid_t parentOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t end = line.rfind(')');
    if (end == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(end + 2));
    char state;
    pid_t parent = -1;
    fields >> state >> parent;
    return parent;
}

// A process named `name` among the descendants of `ancestor`; -1 when there is none (yet).
pid_t descendantNamed(pid_t ancestor, const std::string& name) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        pid_t pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0)
            continue;
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        std::getline(comm, command);
        if (command != name)
            continue;
        for (pid_t up = parentOf(pid); up > 1; up = parentOf(up))
            if (up == ancestor)
                return pid;
    }
    return -1;
}

// Whether the process answers Apple events (the extension installed its handler).
bool servesAppleEvents(pid_t pid) {
    std::string name = "macplatform.AppleEvents." + std::to_string(pid);
    auto portName = adoptCF(CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8));
    return static_cast<bool>(adoptCF(CFMessagePortCreateRemote(nullptr, portName.get())));
}

// The lines the PathRecorder plug-in logged, from the `index`-th on (counting from 1).
std::string recordedLine(const fs::path& log, size_t index) {
    std::istringstream lines(readLog(log));
    std::string line;
    for (size_t n = 0; n < index && std::getline(lines, line);)
        ++n;
    return line;
}

constexpr const char* kFilesKey = "F5";
constexpr const char* kTextKey = "F6";

struct FileManager {
    const char* program;         // the Debian package's executable
    const char* builtExtension;  // the extension as the build lays it out
    const char* extensionFolder; // the only folder the file manager loads extensions from
    std::map<std::string, std::string> environment = {};
    bool viewFocusedByAClick = false; // the keyboard reaches the view only once it is clicked
    // The options that open a second window of the running instance on a folder.
    std::vector<std::string> newWindowOptions = {};
    // The options the file manager starts with, before the folder.
    std::vector<std::string> startOptions = {};
};

// A variable of the process's environment, "" when it has none.
std::string environmentOf(pid_t pid, const std::string& name) {
    std::ifstream environ("/proc/" + std::to_string(pid) + "/environ");
    std::string entry;
    while (std::getline(environ, entry, '\0'))
        if (entry.compare(0, name.size() + 1, name + "=") == 0)
            return entry.substr(name.size() + 1);
    return {};
}

// The file manager's main window: its largest one on screen.
std::optional<ScreenWindow> mainWindowOf(pid_t pid) {
    testsupport::XConnection display(XOpenDisplay(nullptr));
    if (!display.get())
        return std::nullopt;
    // Windows come and go while the tree is walked; a query about one that has gone is no fault.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    std::optional<ScreenWindow> largest;
    for (const ScreenWindow& window : viewableWindowsOf(display.get(), pid))
        if (!largest || window.width * window.height > largest->width * largest->height)
            largest = window;
    return largest;
}

// The extension put into the file manager's own folder for one test, under a name of its own so that
// an installed copy is left alone, and taken out again.
class ExtensionInPlace {
  public:
    ExtensionInPlace(const FileManager& manager)
        : m_path(fs::path(manager.extensionFolder) /
                 ("test-" + fs::path(manager.builtExtension).filename().string())) {
        std::error_code error;
        // A file manager without any extension may have no folder for them yet.
        if (!fs::exists(manager.extensionFolder, error))
            m_createdFolder = fs::create_directories(manager.extensionFolder, error);
        fs::copy_file(manager.builtExtension, m_path, fs::copy_options::overwrite_existing, error);
        m_placed = !error;
    }
    ~ExtensionInPlace() {
        std::error_code ignored;
        if (m_placed)
            fs::remove(m_path, ignored);
        if (m_createdFolder)
            fs::remove(m_path.parent_path(), ignored);
    }
    ExtensionInPlace(const ExtensionInPlace&) = delete;
    ExtensionInPlace& operator=(const ExtensionInPlace&) = delete;
    bool placed() const { return m_placed; }

  private:
    fs::path m_path;
    bool m_placed = false;
    bool m_createdFolder = false;
};

class FileManagerInFront : public ShortcutRun {
  protected:
    void SetUp() override {
        ShortcutRun::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        fs::path source = testsupport::bundleDir() / "test-plugins" / "PathRecorder.plugin";
        fs::path target = home.dataHome() / "contextual-menu-items" / "PathRecorder.plugin";
        fs::create_directories(target);
        fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        for (const char* name : {"alpha.txt", "beta \"two\" words.txt", "gamma.txt"})
            testsupport::writeFile(folder / name, name);
        writeShortcuts(home.configHome(),
                       {{"PathRecorder.plugin", "/", "Record", kKeyF5, false},
                        {"PathRecorder.plugin", "/", "Record", kKeyF6, true}},
                       std::nullopt);
    }

    // Starts the file manager on the folder with a session bus of its own, and waits until its window
    // is the active one and its extension answers.
    void startFileManager(const FileManager& manager) {
        std::vector<std::string> arguments{"--", manager.program};
        arguments.insert(arguments.end(), manager.startOptions.begin(), manager.startOptions.end());
        arguments.push_back(folder.string());
        session = std::make_unique<ChildProcess>("/usr/bin/dbus-run-session", arguments,
                                                 home.root() / "filemanager-logs", environmentFor(manager));
        EXPECT_TRUE(eventually([&] {
            fileManagerPid = descendantNamed(session->pid(), fs::path(manager.program).filename());
            return fileManagerPid > 0 && servesAppleEvents(fileManagerPid);
        })) << session->errors();
    }

    static std::map<std::string, std::string> environmentFor(const FileManager& manager) {
        const char* dirs = std::getenv("XDG_DATA_DIRS");
        std::map<std::string, std::string> environment{
            {"XDG_DATA_DIRS", std::string(dirs ? dirs : "") + ":/usr/local/share:/usr/share"},
            {"NO_AT_BRIDGE", "1"},
            {"GTK_A11Y", "none"}};
        environment.insert(manager.environment.begin(), manager.environment.end());
        return environment;
    }

    // The file manager itself is ended, so that its session ends with it and takes down the session's
    // bus and the services the bus started (ending only the session's command leaves them all running).
    void TearDown() override {
        if (fileManagerPid > 0)
            kill(fileManagerPid, SIGTERM);
        if (session) {
            eventually([&] { return !session->isRunning(); });
            session->terminate();
        }
    }

    // Whether the file manager has settled after starting: it names the folder shown, and answers
    // promptly (within the agent's first-reply time) several times running. A file manager that is
    // still loading its window keeps its main loop busy for longer than a press waits, and a person
    // presses once the folder is on the screen.
    bool settledOnTheFolder() {
        int promptAnswers = 0;
        return eventually([&] {
            promptAnswers = selectedCount() == 0 ? promptAnswers + 1 : 0;
            return promptAnswers >= 10;
        });
    }

    // Presses a shortcut's key as a hand does and returns what the plug-in ran on.
    std::string press(const char* key) {
        size_t before = countOf(readLog(pluginLog), "Record ");
        EXPECT_EQ(testsupport::pressLikeAHand({"Control_L"}, key), "");
        EXPECT_TRUE(waitForLog(pluginLog, "Record ", before + 1)) << readLog(pluginLog);
        return recordedLine(pluginLog, before + 1);
    }

    // The paths the file manager's extension names now, asked as the agent asks.
    std::vector<std::string> answeredPaths() const {
        ProcessSerialNumber psn{};
        AEDescOwner context;
        std::vector<std::string> paths;
        long count = 0;
        if (GetProcessForPID(fileManagerPid, &psn) != noErr ||
            !CreateAnsweredSelectionContext(&psn, context.get()) ||
            AECountItems(context.get(), &count) != noErr)
            return paths;
        for (long index = 1; index <= count; ++index) {
            AEDescOwner path;
            AEGetNthDesc(context.get(), index, typeUTF8Text, nullptr, path.initializeInto());
            std::string text(static_cast<size_t>(AEGetDescDataSize(path.get())), '\0');
            AEGetDescData(path.get(), text.data(), static_cast<Size>(text.size()));
            paths.push_back(text);
        }
        return paths;
    }

    // A second window on another folder, opened as the file manager's launcher opens one (through the
    // running instance, on its session bus): the most recently focused window is the one that answers,
    // while the first one still has its three files selected.
    void checkASecondWindow(const FileManager& manager) {
        fs::path other = home.root() / "other folder";
        fs::create_directories(other);
        std::map<std::string, std::string> environment = environmentFor(manager);
        environment["DBUS_SESSION_BUS_ADDRESS"] = environmentOf(fileManagerPid, "DBUS_SESSION_BUS_ADDRESS");
        std::vector<std::string> arguments = manager.newWindowOptions;
        arguments.push_back(other.string());
        ChildProcess opener(manager.program, arguments, home.root() / "opener-logs", environment);
        ASSERT_TRUE(eventually([&] { return answeredPaths() == std::vector<std::string>{other.string()}; }))
            << "the second window never answered" << opener.errors();
        keepScreenshot("second-window");
        // A person presses once the new window has settled: Dolphin, still loading its new tab, answered
        // the agent too late for its first-reply time in 5 runs of 8.
        ASSERT_TRUE(settledOnTheFolder()) << "the second window never settled";
        EXPECT_EQ(press(kFilesKey), "Record list " + other.string());
    }

    // How many items the file manager's extension names now, asked as the agent asks.
    long selectedCount() const {
        ProcessSerialNumber psn{};
        AEDescOwner context;
        long count = 0;
        if (GetProcessForPID(fileManagerPid, &psn) == noErr &&
            CreateAnsweredSelectionContext(&psn, context.initializeInto()))
            AECountItems(context.get(), &count);
        // The folder alone when nothing is selected.
        return count == 1 ? 0 : count == 0 ? -1 : count;
    }

    // A click, as a hand clicks, on the empty lower part of the view (right of the side pane, below
    // the three files): the view gets the keyboard, and nothing is selected.
    void clickIntoTheView() {
        std::optional<ScreenWindow> window;
        ASSERT_TRUE(eventually([&] { return (window = mainWindowOf(fileManagerPid)).has_value(); }))
            << "no window of the file manager on screen";
        EXPECT_EQ(testsupport::clickLikeAHand(window->x + window->width * 3 / 4,
                                              window->y + window->height * 3 / 4),
                  "");
        EXPECT_EQ(selectedCount(), 0) << "the click selected something";
    }

    std::string listOf(std::initializer_list<const char*> names) const {
        std::string line = "Record list ";
        for (const char* name : names)
            line += (line.back() == ' ' ? "" : "|") + (folder / name).string();
        return line;
    }

    // The screen as it is now, kept in the folder KEYVANE_REACH_SCREENSHOTS names (when it is set) under
    // the test's and the step's names, for a person to look at.
    void keepScreenshot(const std::string& step) const {
        const char* kept = std::getenv("KEYVANE_REACH_SCREENSHOTS");
        if (!kept || !*kept)
            return;
        std::string name =
            std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + step;
        std::string command = "import -window root '" + (fs::path(kept) / (name + ".png")).string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Runs `more` (the file manager's own steps) after the select-all, with everything still selected.
    void checkFileManager(const FileManager& manager, const std::function<void()>& more = {}) {
        if (!fs::exists(manager.program) || !*manager.builtExtension)
            GTEST_SKIP() << manager.program << " or its development files are not installed";
        // The file manager reads no other folder (Thunar 4.18 ignores THUNARX_DIRS).
        ExtensionInPlace extension(manager);
        if (!extension.placed())
            GTEST_SKIP() << "cannot write " << manager.extensionFolder << " (run as root)";
        auto agent = startAgent();
        ASSERT_TRUE(waitUntilServing(*agent)) << agent->errors();
        startFileManager(manager);
        ASSERT_GT(fileManagerPid, 0) << session->errors();

        // Nothing selected yet: the folder shown, as Finder's insertion location, once it is shown.
        ASSERT_TRUE(settledOnTheFolder()) << "the folder was never shown";
        if (manager.viewFocusedByAClick) {
            ASSERT_NO_FATAL_FAILURE(clickIntoTheView());
        }
        keepScreenshot("nothing-selected");
        EXPECT_EQ(press(kFilesKey), "Record list " + folder.string()) << agent->errors();

        // Everything selected with the file manager's own select-all: the files in the view's order.
        EXPECT_EQ(testsupport::pressLikeAHand({"Control_L"}, "a"), "");
        ASSERT_TRUE(eventually([&] { return selectedCount() == 3; })) << "the select-all did not take";
        std::string expected = listOf({"alpha.txt", "beta \"two\" words.txt", "gamma.txt"});
        EXPECT_EQ(press(kFilesKey), expected);

        // The names are no text: the text-preferring key falls through to the files.
        EXPECT_EQ(press(kTextKey), expected);

        if (more) {
            ASSERT_NO_FATAL_FAILURE(more());
        }
        ASSERT_NO_FATAL_FAILURE(checkASecondWindow(manager));
        EXPECT_EQ(agent->terminate(), 0) << agent->errors();
    }

    // A click on a spot of the file manager's main window, `modifiers` held, as a hand does.
    void clickInTheWindow(int x, int y, std::initializer_list<const char*> modifiers = {}) {
        std::optional<ScreenWindow> window = mainWindowOf(fileManagerPid);
        ASSERT_TRUE(window) << "no window of the file manager on screen";
        EXPECT_EQ(testsupport::clickLikeAHand(window->x + x, window->y + y, modifiers), "");
    }

    fs::path folder = home.root() / "scratch folder";
    std::unique_ptr<ChildProcess> session; // the file manager under a session bus of its own
    pid_t fileManagerPid = -1;
};

TEST_F(FileManagerInFront, Thunar) {
    checkFileManager({"/usr/bin/thunar", THUNAR_EXTENSION, THUNAR_EXTENSION_FOLDER});
}

// Caja keeps its main loop busy for a while after its window shows the folder (longer than the agent's
// first-reply time under load): pressed then, the first press got nothing and a select-all was lost.
// settledOnTheFolder() waits for it as a person waits for the files to appear.
TEST_F(FileManagerInFront, Caja) {
    checkFileManager({"/usr/bin/caja", CAJA_EXTENSION, CAJA_EXTENSION_FOLDER});
}

// Nautilus 43 (GTK 4) draws without a GPU only with the cairo renderer, and leaves the keyboard out of
// its view until the view is clicked: Control-A on a window just shown selected nothing.
TEST_F(FileManagerInFront, Nautilus) {
    checkFileManager({"/usr/bin/nautilus",
                      NAUTILUS_EXTENSION,
                      NAUTILUS_EXTENSION_FOLDER,
                      {{"GSK_RENDERER", "cairo"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}},
                      true,
                      {"--new-window"}});
}

// PCManFM 1.3 (GTK 2) takes Keyvane's module as one of its status-bar modules. Started without
// --no-desktop it would draw the desktop when its configuration says so; its running instance opens a
// second window for --new-win, through its socket in the runtime folder.
TEST_F(FileManagerInFront, PCManFM) {
    checkFileManager({"/usr/bin/pcmanfm",
                      PCMANFM_EXTENSION,
                      PCMANFM_EXTENSION_FOLDER,
                      {},
                      false,
                      {"--new-win"},
                      {"--no-desktop"}});
}

// Nemo 5 (GTK 3) tells its extensions a window's folder, but its selection only for a context menu: the
// extension reads it from the view's accessible (icon view) or rows (list view). The selection by a
// click and a Control-click comes in the view's order, not the clicks' order. Nemo keeps its settings
// in the test's home, so its window shows the icon view with the side pane at their default sizes: the
// icons lie in one row from the view's top left corner.
TEST_F(FileManagerInFront, Nemo) {
    const FileManager nemo{"/usr/bin/nemo", NEMO_EXTENSION, NEMO_EXTENSION_FOLDER, {}, false, {},
                           {"--no-desktop"}};
    // Where the first and the third icon lie in the window, and the list view's name column header.
    constexpr int kFirstIconX = 237, kThirdIconX = 485, kIconY = 145;
    constexpr int kNameHeaderX = 199, kNameHeaderY = 112;
    checkFileManager(nemo, [&] {
        keepScreenshot("all-selected");
        clickInTheWindow(kThirdIconX, kIconY);
        clickInTheWindow(kFirstIconX, kIconY, {"Control_L"});
        ASSERT_TRUE(eventually([&] { return selectedCount() == 2; }))
            << "the clicks did not select two files";
        keepScreenshot("two-clicked");
        std::string twoFiles = listOf({"alpha.txt", "gamma.txt"});
        EXPECT_EQ(press(kFilesKey), twoFiles);
        EXPECT_EQ(press(kTextKey), twoFiles);

        // The list view keeps the selection; its rows give the same files.
        EXPECT_EQ(testsupport::pressLikeAHand({"Control_L"}, "2"), "");
        ASSERT_TRUE(eventually([&] {
            return answeredPaths() ==
                   std::vector<std::string>{(folder / "alpha.txt").string(), (folder / "gamma.txt").string()};
        })) << "the list view did not keep the two files";
        keepScreenshot("list-view");
        EXPECT_EQ(press(kFilesKey), twoFiles);
        EXPECT_EQ(testsupport::pressLikeAHand({"Control_L"}, "a"), "");
        ASSERT_TRUE(eventually([&] { return selectedCount() == 3; })) << "the select-all did not take";
        EXPECT_EQ(press(kFilesKey), listOf({"alpha.txt", "beta \"two\" words.txt", "gamma.txt"}));

        // A click on the name column's header sorts the rows the other way: the files come in that order.
        // The compact view keeps its own sorting, by name: there they come in that order again.
        const std::vector<std::string> reversedPaths{(folder / "gamma.txt").string(),
                                                     (folder / "beta \"two\" words.txt").string(),
                                                     (folder / "alpha.txt").string()};
        clickInTheWindow(kNameHeaderX, kNameHeaderY);
        keepScreenshot("list-view-reversed");
        ASSERT_TRUE(eventually([&] { return answeredPaths() == reversedPaths; }))
            << "the click on the header did not sort the rows the other way";
        EXPECT_EQ(press(kFilesKey), listOf({"gamma.txt", "beta \"two\" words.txt", "alpha.txt"}));
        EXPECT_EQ(testsupport::pressLikeAHand({"Control_L"}, "3"), "");
        ASSERT_TRUE(eventually([&] {
            return answeredPaths().size() == 3 && answeredPaths() != reversedPaths;
        })) << "the compact view did not show the three files by name";
        keepScreenshot("compact-view");
        EXPECT_EQ(press(kFilesKey), listOf({"alpha.txt", "beta \"two\" words.txt", "gamma.txt"}));

        // A second tab goes up to the folder above, where Nemo selects the folder it came from once it has
        // loaded (before that, it shows the folder above with nothing selected). Back in the first tab, its
        // own folder and selection answer, not those of the folder the window went to last.
        EXPECT_EQ(testsupport::pressLikeAHand({"Control_L"}, "t"), "");
        EXPECT_EQ(testsupport::pressLikeAHand({"Alt_L"}, "Up"), "");
        ASSERT_TRUE(eventually([&] { return answeredPaths() == std::vector<std::string>{folder.string()}; }))
            << "the second tab does not answer with the folder it came from: "
            << testing::PrintToString(answeredPaths());
        keepScreenshot("second-tab");
        EXPECT_EQ(press(kFilesKey), "Record list " + folder.string());
        EXPECT_EQ(testsupport::pressLikeAHand({"Control_L"}, "Page_Up"), "");
        ASSERT_TRUE(eventually([&] { return selectedCount() == 3; }))
            << "the first tab does not answer with its three files";
        keepScreenshot("first-tab-again");
        EXPECT_EQ(press(kFilesKey), listOf({"alpha.txt", "beta \"two\" words.txt", "gamma.txt"}));

        // With Nemo's preference for the default sorting turned the other way (through its settings, on
        // its session bus), the compact view shows gamma first: the icon container's selection follows.
        std::map<std::string, std::string> environment = environmentFor(nemo);
        environment["DBUS_SESSION_BUS_ADDRESS"] = environmentOf(fileManagerPid, "DBUS_SESSION_BUS_ADDRESS");
        ChildProcess setting("/usr/bin/gsettings",
                             {"set", "org.nemo.preferences", "default-sort-in-reverse-order", "true"},
                             home.root() / "gsettings-logs", environment);
        ASSERT_TRUE(eventually([&] { return answeredPaths() == reversedPaths; }))
            << "the compact view did not sort the other way: " << testing::PrintToString(answeredPaths())
            << setting.errors();
        keepScreenshot("compact-view-reversed");
        EXPECT_EQ(press(kFilesKey), listOf({"gamma.txt", "beta \"two\" words.txt", "alpha.txt"}));

        // The icon view with a caption under each name (each file's size): the names still map to files.
        // Nemo shows captions only above the standard zoom level: two steps in, then a moment's look at
        // the window before the press, as a person takes.
        EXPECT_EQ(testsupport::pressLikeAHand({"Control_L"}, "1"), "");
        ChildProcess captions("/usr/bin/gsettings",
                              {"set", "org.nemo.icon-view", "captions", "['size', 'none', 'none']"},
                              home.root() / "gsettings-logs", environment);
        ASSERT_TRUE(eventually([&] { return !captions.isRunning(); })) << captions.errors();
        EXPECT_EQ(testsupport::pressLikeAHand({"Control_L"}, "equal"), "");
        EXPECT_EQ(testsupport::pressLikeAHand({"Control_L"}, "equal"), "");
        std::this_thread::sleep_for(std::chrono::seconds(1));
        keepScreenshot("icon-view-captions");
        EXPECT_EQ(answeredPaths(), reversedPaths);
        EXPECT_EQ(press(kFilesKey), listOf({"gamma.txt", "beta \"two\" words.txt", "alpha.txt"}));
    });
}

// Dolphin 22.12 (Qt 5) makes Keyvane's overlay-icon plug-in with its first view, and reads it from Qt's
// plug-in folder. Started with --new-window, it opens the folder in a window of its own, without
// restoring a session (the home is new). A click and a Control-click select in the view's order, not
// the clicks' order. The icon view with the side pane at their default sizes puts the files in one row
// from the view's top left corner. Each of Dolphin's windows is a process of its own: a second `dolphin`
// opens the other folder in the running one, as a tab, only when its settings say so (they do here), and
// the tab shown then answers, not the first one.
TEST_F(FileManagerInFront, Dolphin) {
    const FileManager dolphin{"/usr/bin/dolphin", DOLPHIN_EXTENSION, DOLPHIN_EXTENSION_FOLDER, {}, false, {},
                              {"--new-window"}};
    fs::create_directories(home.configHome());
    testsupport::writeFile(home.configHome() / "dolphinrc",
                           "[General]\nOpenExternallyCalledFolderInNewTab=true\n");
    // Where the first and the third file's name lie in the window (below the notice Dolphin shows when
    // run as root, as the story runs; without an icon theme the names are all that is drawn).
    constexpr int kFirstIconX = 324, kThirdIconX = 562, kIconY = 187;
    // The details view's Name header, and the left view's second row once the window is split.
    constexpr int kNameHeaderX = 300, kNameHeaderY = 113, kLeftPaneSecondRowX = 430,
                  kLeftPaneSecondRowY = 202;
    checkFileManager(dolphin, [&] {
        keepScreenshot("all-selected");
        clickInTheWindow(kThirdIconX, kIconY);
        clickInTheWindow(kFirstIconX, kIconY, {"Control_L"});
        ASSERT_TRUE(eventually([&] { return selectedCount() == 2; }))
            << "the clicks did not select two files: " << testing::PrintToString(answeredPaths());
        keepScreenshot("two-clicked");
        std::string twoFiles = listOf({"alpha.txt", "gamma.txt"});
        EXPECT_EQ(press(kFilesKey), twoFiles);
        EXPECT_EQ(press(kTextKey), twoFiles);

        auto pathsOf = [&](std::initializer_list<const char*> names) {
            std::vector<std::string> paths;
            for (const char* name : names)
                paths.push_back((folder / name).string());
            return paths;
        };

        // The details view (Control-3) keeps the selection; a click on its Name header sorts the other
        // way, and the answer follows the rows' new order.
        EXPECT_EQ(testsupport::pressLikeAHand({"Control_L"}, "3"), "");
        EXPECT_TRUE(eventually([&] { return answeredPaths() == pathsOf({"alpha.txt", "gamma.txt"}); }));
        clickInTheWindow(kNameHeaderX, kNameHeaderY);
        ASSERT_TRUE(eventually([&] {
            return answeredPaths() == pathsOf({"gamma.txt", "alpha.txt"});
        })) << "the details view did not sort the other way: "
            << testing::PrintToString(answeredPaths());
        keepScreenshot("details-reversed");
        EXPECT_EQ(press(kFilesKey), listOf({"gamma.txt", "alpha.txt"}));

        // Split (F3): the new view on the right has the focus and nothing selected, so it answers with its
        // folder; a click on the left view's second row gives the focus back there, with that row alone.
        EXPECT_EQ(testsupport::pressLikeAHand({}, "F3"), "");
        ASSERT_TRUE(eventually([&] { return answeredPaths() == std::vector<std::string>{folder.string()}; }))
            << "the split's new view does not answer: " << testing::PrintToString(answeredPaths());
        keepScreenshot("split");
        EXPECT_EQ(press(kFilesKey), "Record list " + folder.string());
        clickInTheWindow(kLeftPaneSecondRowX, kLeftPaneSecondRowY);
        ASSERT_TRUE(eventually([&] { return answeredPaths() == pathsOf({"beta \"two\" words.txt"}); }))
            << "the left view did not take the focus with its second row: "
            << testing::PrintToString(answeredPaths());
        keepScreenshot("split-left-clicked");
        EXPECT_EQ(press(kFilesKey), listOf({"beta \"two\" words.txt"}));
    });
}

} // namespace
