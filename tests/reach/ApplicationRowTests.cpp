// ApplicationRowTests.cpp - one story per application a person uses: with it in front and something
// selected in it, a text-preferring hot key runs on the selected text; for a terminal, a files-preferring
// one runs on the shell's working folder.
#include "ReachSupport.h"

using namespace reach;

namespace {

// The report line a full run prints for docs/reach.md: row, what came, how long the press took.
void report(const char* row, const std::string& context, std::chrono::milliseconds took) {
    std::printf("reach row %s: %s in %lld ms\n", row, context.c_str(), static_cast<long long>(took.count()));
}

class EditorRow : public ReachStory {
  protected:
    // Opens a file holding one line in the editor, selects it all with Control-A and checks that a
    // text-preferring hot key gets that line; then, with nothing selected any more, that it gets none.
    void storyOf(const char* row, const std::string& program, const std::string& processName,
                 std::vector<std::string> arguments, std::map<std::string, std::string> environment = {}) {
        std::filesystem::path file = scratch / "reach notes.txt";
        testsupport::writeFile(file, "Selected in the editor: naïve café");
        arguments.push_back(file.string());
        startApplication(program, arguments, environment);
        ASSERT_TRUE(waitUntilInFront(processName, "reach notes")) << application->errors();
        // A person selects once the text is on the page, not while the window is still being drawn.
        ASSERT_TRUE(waitFor([&] { return screen.showsItsPage(screen.activeWindow()); }))
            << "the editor never showed its page; " << application->errors();
        takePicture(std::string(row) + "-started");

        ASSERT_TRUE(selectUntilOwned([] { testsupport::pressLikeAHand({"Control_L"}, "a"); }))
            << "the editor never took the selection; " << application->errors();
        takePicture(std::string(row) + "-selected");
        std::chrono::milliseconds took{};
        std::string context = pressForContext("F5", &took);
        EXPECT_EQ(context, "utxt Selected in the editor: naïve café") << agent->errors();
        report(row, context, took);

        // The files-preferring key has no file source here and falls through to the text.
        EXPECT_EQ(pressForContext("F7"), "utxt Selected in the editor: naïve café");
    }
};

class TerminalRow : public ReachStory {
  protected:
    // The terminal runs a shell in the scratch folder after printing "reachline" lines; a triple click
    // in the middle of the window selects one of them.
    void storyOf(const char* row, const std::string& program, const std::string& processName,
                 const std::function<std::vector<std::string>(const std::string& script)>& argumentsFor) {
        std::filesystem::path script = home.root() / "reach-shell.sh";
        testsupport::writeFile(script, "#!/bin/sh\ncd \"" + scratch.string() +
                                           "\" || exit 1\ni=0\nwhile [ $i -lt 60 ]; do echo reachline; "
                                           "i=$((i+1)); done\nexec bash --norc --noprofile -i\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        startApplication(program, argumentsFor(script.string()), {{"PS1", "$ "}});
        ASSERT_TRUE(waitUntilInFront(processName)) << application->errors();
        // The shell is ready in its folder once a bash with that working folder runs.
        ASSERT_TRUE(waitFor([&] { return shellInScratchRuns(); })) << application->errors();
        takePicture(std::string(row) + "-started");

        ASSERT_TRUE(selectUntilOwned([&] {
            Desktop::Frame frame = screen.frameOf(screen.activeWindow());
            screen.click(frame.x + frame.width / 3, frame.y + frame.height / 2, 3);
        })) << "the terminal never took the selection; "
            << application->errors();
        takePicture(std::string(row) + "-selected");

        std::chrono::milliseconds took{};
        std::string text = pressForContext("F5", &took);
        EXPECT_EQ(text.rfind("utxt reachline", 0), 0u) << text;
        EXPECT_EQ(text.find_first_not_of("\n", 14), std::string::npos) << "one line only: " << text;
        report(row, "utxt reachline", took);

        std::string folder = pressForContext("F7", &took);
        EXPECT_EQ(folder, "list 1 " + scratch.string());
        report(row, folder, took);
    }

    bool shellInScratchRuns() const {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::error_code error;
            std::string comm = testsupport::readFile(entry.path() / "comm");
            if (comm != "bash\n")
                continue;
            if (std::filesystem::read_symlink(entry.path() / "cwd", error) == scratch)
                return true;
        }
        return false;
    }
};

class BrowserRow : public ReachStory {
  protected:
    // A local page with one big word in the middle of the window; a double click selects it.
    std::string pageURL() {
        std::filesystem::path page = scratch / "reach page.html";
        testsupport::writeFile(page,
                               "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Reach page</title>"
                               "</head><body style='margin:0'><div style='display:flex;height:100vh;"
                               "align-items:center;justify-content:center;font:bold 90px sans-serif'>"
                               "Wörterbuch</div></body></html>");
        return "file://" + page.string();
    }

    void selectTheWordAndPress(const char* row) {
        ASSERT_TRUE(selectUntilOwned([&] {
            Desktop::Frame frame = screen.frameOf(screen.activeWindow());
            screen.click(frame.x + frame.width / 2, frame.y + frame.height / 2, 2);
        })) << "the browser never took the selection; "
            << application->errors();
        takePicture(std::string(row) + "-selected");
        std::chrono::milliseconds took{};
        std::string context = pressForContext("F5", &took);
        EXPECT_EQ(context, "utxt Wörterbuch");
        report(row, context, took);
    }
};

} // namespace

TEST_F(EditorRow, MousepadGivesItsSelectedText) {
    KEYVANE_REACH_ROW("mousepad", "mousepad");
    storyOf("mousepad", "/usr/bin/mousepad", "mousepad", {});
}

TEST_F(EditorRow, GnomeTextEditorGivesItsSelectedText) {
    KEYVANE_REACH_ROW("gnome-text-editor", "gnome-text-editor");
    // Without a GPU the GL renderer cannot start on the private display.
    storyOf("gnome-text-editor", "/usr/bin/gnome-text-editor", "gnome-text-editor", {"--standalone"},
            {{"GSK_RENDERER", "cairo"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}});
}

TEST_F(EditorRow, LibreOfficeWriterGivesItsSelectedText) {
    // Writer answers for its selection from a thread of its own, which under load has taken longer than
    // a quarter of a second; the agent waits up to a second for it.
    KEYVANE_REACH_ROW("libreoffice-writer", "libreoffice-writer");
    storyOf("libreoffice-writer", "/usr/bin/soffice", "soffice.bin",
            {"--norestore", "--nologo", "--nofirststartwizard",
             "-env:UserInstallation=file://" + (home.root() / "libreoffice").string()});
}

TEST_F(TerminalRow, XtermGivesItsSelectedTextAndTheShellsFolder) {
    KEYVANE_REACH_ROW("xterm", "xterm");
    storyOf("xterm", "/usr/bin/xterm", "xterm", [](const std::string& script) {
        return std::vector<std::string>{"-geometry", "80x24", "-e", script};
    });
}

TEST_F(TerminalRow, Xfce4TerminalGivesItsSelectedTextAndTheShellsFolder) {
    KEYVANE_REACH_ROW("xfce4-terminal", "xfce4-terminal");
    storyOf("xfce4-terminal", "/usr/bin/xfce4-terminal", "xfce4-terminal", [](const std::string& script) {
        return std::vector<std::string>{"--disable-server", "--geometry=80x24", "-x", script};
    });
}

TEST_F(TerminalRow, QterminalGivesItsSelectedTextAndTheShellsFolder) {
    KEYVANE_REACH_ROW("qterminal", "qterminal");
    storyOf("qterminal", "/usr/bin/qterminal", "qterminal", [](const std::string& script) {
        return std::vector<std::string>{"-e", script};
    });
}

TEST_F(TerminalRow, GnomeTerminalGivesItsSelectedTextAndTheShellsFolder) {
    KEYVANE_REACH_ROW("gnome-terminal", "gnome-terminal");
    // The command asks the terminal server, started by the session bus, for a window: the window and
    // the shell belong to the server.
    storyOf("gnome-terminal", "/usr/bin/gnome-terminal", "gnome-terminal-server",
            [](const std::string& script) {
                return std::vector<std::string>{"--wait", "--geometry=80x24", "--", script};
            });
}

TEST_F(TerminalRow, KonsoleGivesItsSelectedTextAndTheShellsFolder) {
    KEYVANE_REACH_ROW("konsole", "konsole");
    storyOf("konsole", "/usr/bin/konsole", "konsole", [](const std::string& script) {
        return std::vector<std::string>{"--separate", "--nofork", "-e", script};
    });
}

TEST_F(BrowserRow, ChromiumGivesTheWordSelectedInAPage) {
    KEYVANE_REACH_ROW("chromium", "chromium");
    // As root Chromium runs only without its sandbox; no GPU and no keyring on the private display.
    startApplication("/usr/bin/chromium",
                     {"--no-sandbox", "--no-first-run", "--disable-gpu", "--password-store=basic",
                      "--user-data-dir=" + (home.root() / "chromium").string(), "--window-size=900,600",
                      "--app=" + pageURL()});
    ASSERT_TRUE(waitUntilInFront("chromium", "Reach page")) << application->errors();
    takePicture("chromium-started");
    selectTheWordAndPress("chromium");
}

TEST_F(BrowserRow, FirefoxGivesTheWordSelectedInAPage) {
    KEYVANE_REACH_ROW("firefox-esr", "firefox-esr");
    std::filesystem::create_directories(home.root() / "firefox");
    startApplication("/usr/bin/firefox-esr",
                     {"--new-instance", "--profile", (home.root() / "firefox").string(), "--width", "900",
                      "--height", "600", pageURL()});
    ASSERT_TRUE(waitUntilInFront("firefox-esr", "Reach page")) << application->errors();
    selectTheWordAndPress("firefox-esr");
}
