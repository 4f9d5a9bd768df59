// ScenarioSupport.h - a user's stories with the installed Keyvane: a scratch home with the product
// installed into ~/.local, the programs started from there, their widgets clicked by their text, keys
// typed, screenshots kept, and stand-ins for the desktop tools the example plug-ins call.
#pragma once

#include <AgentDesktopSupport.h>

#include <TempHome.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scenarios {

namespace fs = std::filesystem;
using agentdesktop::ChildProcess;
using agentdesktop::eventually;

// A labelled widget of another program's window or menu, as the WidgetMap module reports it.
struct Widget {
    std::string window; // the window's title; empty for menus
    std::string kind;   // "window" or "popup"
    std::string type;   // GtkButton, GtkLabel, GtkAccelLabel, ...
    std::string text;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool sensitive = false;
    int windowX = 0; // where the window's own origin was when the map was drawn
    int windowY = 0;
};

// One of the user's hot keys as the preferences hold it.
struct StoredShortcut {
    std::string plugin;
    std::string name;
    int modifiers = 0;
    int keyCode = 0;
    bool prefersText = false;
};

// Control, as the preferences store it (the Carbon modifier bit).
constexpr int kControlModifier = 0x1000;

// Each test is one story in a home of its own, with the build installed into ~/.local of that home as
// a user installs it. The programs it starts run from the installed copy.
class Story : public ::testing::Test {
  public:
    // Saves the screen as <name of the story>-at-failure.png (called at the first failure).
    void saveFailureScreen() const;

  protected:
    void SetUp() override;
    void TearDown() override;

    // --- The installed copy
    fs::path prefix() const { return home.home() / ".local"; }
    fs::path appBundle() const;
    fs::path agentBundle() const { return appBundle() / "Contents/MacOS/KeyvaneAgent32.app"; }
    fs::path agentProgram() const { return agentBundle() / "Contents/MacOS/KeyvaneAgent"; }
    fs::path keyvaneLink() const { return prefix() / "bin/keyvane"; }
    fs::path keyvaneMenuLink() const { return prefix() / "bin/keyvane-menu"; }
    fs::path installedManifest() const { return prefix() / "share/keyvane/install_manifest.txt"; }
    fs::path preferencesFile() const;
    fs::path autostartEntry() const {
        return home.configHome() / "autostart/org.macplatform.login-items.desktop";
    }
    // Runs `cmake --install` of the build into prefix(); false (with the log in the failure) when it fails.
    bool install();
    // Runs the installed uninstaller, as the README says; its output goes into the failure when it fails.
    void uninstall();

    // --- Programs
    // The installed configuration application, with the widget map module loaded; waits for its window.
    std::unique_ptr<ChildProcess> startKeyvane();
    // The installed agent started directly (as the login launcher or a user would), widget map loaded.
    std::unique_ptr<ChildProcess> startAgent();
    // The installed agents running now (whoever started them), by process ID.
    std::vector<pid_t> runningAgents() const;
    // Whether the agent of this home serves its port (it opens it last when it starts).
    static bool agentServes() { return agentdesktop::agentPortIsServed(); }

    // --- Widgets of the programs started here (Keyvane, KeyvaneAgent)
    std::vector<Widget> widgetsOf(const std::string& program) const;
    // The first widget of the program whose text is `text`, in a window of that title ("" for a menu);
    // waits for it (generously), failing the test when it never comes.
    std::optional<Widget> waitForWidget(const std::string& program, const std::string& window,
                                        const std::string& text);
    bool hasWidget(const std::string& program, const std::string& window, const std::string& text) const;
    size_t countWidgets(const std::string& program, const std::string& window, const std::string& text) const;
    // The rows of the program's lists in that window, as "column | column" texts.
    std::vector<std::string> listRows(const std::string& program, const std::string& window) const;
    // Waits for the widget, then clicks its middle with the pointer.
    bool clickWidget(const std::string& program, const std::string& window, const std::string& text);
    // Waits for the widget `find` picks from the program's map (in that window, "" for a menu) to be on
    // screen where the map says, then clicks its middle; `what` names it in a failure.
    bool clickFound(const std::string& program, const std::string& window, const std::string& what,
                    const std::function<std::optional<Widget>(const std::vector<Widget>&)>& find);
    // Chooses a menu item by its text once the menu is on screen and tracking.
    bool chooseMenuItem(const std::string& program, const std::string& text);
    // Chooses the command in the command menu of a sample context of the main window (the menu button
    // on the row labelled `row`, "Text:" say, then each item of the path), or presses "Set Hot Key…" when
    // the path is empty; then presses Control and the key in the sheet that opens and assigns it. False
    // (with the failure recorded) when a step did not happen.
    bool assignHotKey(const std::string& row, const std::vector<std::string>& itemPath, agentdesktop::Key key,
                      const std::string& keyName);
    // Opens the status panel from the main window (if not open yet) and presses its button with that
    // title; waits for the button to take the title `after` (unless empty).
    bool pressInStatusPanel(const std::string& button, const std::string& after);
    // Presses Install (or Remove) on the helper's row of the status panel. The platform's installer
    // works without a window, so the panel learns the outcome when it becomes the active window again:
    // the story goes to the main window and back, as a person returning to the panel does.
    bool installHelperFromPanel();
    bool removeHelperFromPanel();
    bool helperInstalled() const;
    // Whether a toplevel of that title is the window manager's active window.
    bool isActiveWindow(const std::string& title) const;
    // Brings the window of that title to the front as a task bar does, and waits until it is active.
    bool activateWindow(const std::string& title) const;

    // --- Input and pictures
    static void click(int x, int y);
    static void movePointer(int x, int y);
    static void pressWithControl(agentdesktop::Key key) { agentdesktop::pressWithControl(key); }
    // Saves the whole screen as <build>/Testing/scenarios/<name>.png.
    bool saveScreen(const std::string& name) const;
    // Whether a menu (an override-redirect window) is on screen and holds the keyboard.
    static bool menuIsTracking();
    static bool noMenuOnScreen();

    // --- What the example plug-ins did: the desktop tools they call are stand-ins writing logs.
    std::string clipboardLog() const;
    std::string messageLog() const;
    bool waitForClipboard(const std::string& text, size_t count = 1) const;
    bool waitForMessage(const std::string& text, size_t count = 1) const;

    // --- The user's preferences and context
    std::vector<StoredShortcut> storedShortcuts() const;
    std::optional<StoredShortcut> storedMenuShortcut() const;
    // Writes the preferences the configuration application would leave for these shortcuts.
    void writeShortcuts(const std::vector<std::pair<StoredShortcut, std::string>>& shortcutsWithSubmenu,
                        std::optional<StoredShortcut> menuShortcut = std::nullopt);
    // Adds a provider script for the test GTK application to the installed agent bundle: it names
    // the files given, as a user teaches the agent about an application.
    void addFileProviderForSelectionApp(const std::vector<fs::path>& files);

    testsupport::TempHome home;
    fs::path logs = home.root() / "logs";
    fs::path maps = home.root() / "maps";
    fs::path tools = home.root() / "tools";
    Display* display = nullptr;

  private:
    // Taken in SetUp: while gtest reports a failure it holds the lock that current_test_info() takes.
    std::string m_storyName;
};

// The file's contents; empty when it is not there.
std::string readIfThere(const fs::path& file);

// The program an XDG desktop entry's Exec line names (one path, quoted or not, no arguments).
std::string execProgramOf(const std::string& desktopEntry);

std::string describe(const std::vector<Widget>& widgets);

} // namespace scenarios
