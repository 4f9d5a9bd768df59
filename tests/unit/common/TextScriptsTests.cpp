// TextScriptsTests.cpp - the Text Scripts plug-in as the agent uses it: its menu built from a scratch
// scripts folder, the selected text on a script's standard input, where the output goes, and scripts
// that fail or hang.
#include "CommonTestSupport.h"
#include "MenuListReader.h"
#include "PluginBundles.h"

#include <AEText.h>
#include <PluginLoader.h>

#include <AE/AEDescOwner.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

using namespace commontest;
using testsupport::TempHome;

namespace {

struct TextScriptsTest : ::testing::Test {
    TempHome home;
    fs::path scripts = home.dataHome() / "keyvane/text-scripts";
    fs::path output = home.root() / "tool-output";
    std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    ContextualMenuInterfaceStruct** plugin = nullptr;

    void SetUp() override {
        // Stand-ins for the clipboard tool and the output window: each writes what it received (stdin,
        // then its arguments) to $KEYVANE_TEST_OUT, through a temporary file so that the test never
        // reads a half-written result.
        const char* recorder =
            "#!/bin/sh\n"
            "/bin/cat > \"$KEYVANE_TEST_OUT.tmp\"\n"
            "for argument in \"$@\"; do printf '%s\\n' \"$argument\" >> \"$KEYVANE_TEST_OUT.tmp\"; done\n"
            "/bin/mv \"$KEYVANE_TEST_OUT.tmp\" \"$KEYVANE_TEST_OUT\"\n";
        for (const char* tool : {"xclip", "zenity"}) {
            testsupport::writeFile(home.root() / "bin" / tool, recorder);
            fs::permissions(home.root() / "bin" / tool, fs::perms::owner_all);
        }
        // The system's tools stay reachable for the scripts (sort, wc, python3).
        setenv("PATH", ((home.root() / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
        setenv("KEYVANE_TEST_OUT", output.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        plugin = LoadPlugin(fileURL(builtExamplePlugin("TextScripts").string(), true).get());
        ASSERT_NE(plugin, nullptr);
    }

    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        unsetenv("KEYVANE_TEST_OUT");
        if (plugin)
            (*plugin)->Release(plugin);
    }

    void addScript(const std::string& relativePath, const std::string& body, bool executable = true) {
        testsupport::writeFile(scripts / relativePath, "#!/bin/sh\n" + body);
        fs::permissions(scripts / relativePath, executable ? fs::perms::owner_all : fs::perms::owner_read);
    }

    std::vector<MenuEntry> examine(const AEDesc* context) {
        AEDescOwner list;
        EXPECT_EQ(AECreateList(nullptr, 0, false, list.initializeInto()), noErr);
        EXPECT_EQ((*plugin)->ExamineContext(plugin, context, list.get()), noErr);
        return readMenu(list.get());
    }

    // Builds the menu for `text` and chooses the command titled `title` (at the top level).
    OSStatus run(const std::string& title, const std::string& text) {
        AEDescOwner context;
        CFRetainPtr<CFStringRef> string =
            adoptCF(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(text.data()),
                                            static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false));
        EXPECT_EQ(CreateUniTextDescFromCFString(string.get(), context.initializeInto()), noErr);
        for (const auto& entry : examine(context.get())) {
            if (entry.title == title)
                return (*plugin)->HandleSelection(plugin, context.get(),
                                                  static_cast<SInt32>(entry.commandID));
        }
        ADD_FAILURE() << "no command " << title;
        return paramErr;
    }

    // What a stand-in tool wrote; the tools run detached, so this waits for the file, up to a
    // generous limit.
    std::string toolOutput() {
        for (int attempt = 0; attempt < 1000 && !fs::exists(output); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string text = testsupport::readFile(output);
        fs::remove(output);
        return text;
    }
};

AEDescOwner* textContext(AEDescOwner& desc, CFStringRef text) {
    EXPECT_EQ(CreateUniTextDescFromCFString(text, desc.initializeInto()), noErr);
    return &desc;
}

TEST_F(TextScriptsTest, MenuHasTheExecutablesWithFoldersAsSubmenus) {
    addScript("Alpha.clipboard", "cat\n");
    addScript("Tools/Inner.show", "cat\n");
    addScript("Tools/Deeper/Last", "cat\n");
    addScript("Zeta", "cat\n");
    addScript("notes.txt", "not a program\n", false);
    addScript(".hidden", "cat\n");
    addScript("Alpha~", "cat\n");
    fs::create_directories(scripts / "Empty Folder");
    addScript("Only Text/readme", "not a program\n", false);

    AEDescOwner text;
    auto menu = examine(textContext(text, CFSTR("some text"))->get());
    ASSERT_EQ(titles(menu), (std::vector<std::string>{"Alpha", "Tools", "Zeta"}));
    EXPECT_FALSE(menu[0].hasSubmenu);
    ASSERT_TRUE(menu[1].hasSubmenu);
    ASSERT_EQ(titles(menu[1].submenu), (std::vector<std::string>{"Deeper", "Inner"}));
    EXPECT_EQ(titles(menu[1].submenu[0].submenu), (std::vector<std::string>{"Last"}));
    std::vector<UInt32> ids = {menu[0].commandID, menu[1].submenu[0].submenu[0].commandID,
                               menu[1].submenu[1].commandID, menu[2].commandID};
    EXPECT_EQ(ids, (std::vector<UInt32>{1, 2, 3, 4})) << "one ID per script, in menu order";

    AEDescOwner empty;
    EXPECT_TRUE(examine(textContext(empty, CFSTR(""))->get()).empty()) << "nothing for no text";
    AEDescList files;
    ASSERT_EQ(AECreateList(nullptr, 0, false, &files), noErr);
    EXPECT_TRUE(examine(&files).empty()) << "nothing for files";
    AEDisposeDesc(&files);
    AEDesc none = {typeNull, nullptr};
    EXPECT_TRUE(examine(&none).empty());
}

TEST_F(TextScriptsTest, TheTextReachesStandardInputUnchanged) {
    addScript("Echo.clipboard", "exec cat\n");
    // Quotes, shell syntax, several lines and non-ASCII text; a trailing newline is kept when the text has
    // one.
    for (std::string text : {std::string("say \"hi\" & 'bye' $(rm -rf ~) `x` \\n\nline two\n"),
                             std::string("Grüße, 日本語 — naïve café 🙂"), std::string("\n\n")}) {
        EXPECT_EQ(run("Echo", text), noErr);
        EXPECT_EQ(toolOutput(), text + "-selection\nclipboard\n-in\n");
    }
}

TEST_F(TextScriptsTest, OutputGoesWhereTheNameSays) {
    addScript("Sort.clipboard", "exec sort\n");
    addScript("Shout.show", "exec tr a-z A-Z\n");
    addScript("Quiet", "cat > \"$KEYVANE_TEST_OUT.quiet\"; echo dropped\n");

    EXPECT_EQ(run("Sort", "pear\napple\nfig"), noErr);
    EXPECT_EQ(toolOutput(), "apple\nfig\npear-selection\nclipboard\n-in\n")
        << "the newline sort adds is not pasted back after text that had none";

    EXPECT_EQ(run("Shout", "hello"), noErr);
    EXPECT_EQ(toolOutput(), "HELLO--text-info\n--title\nShout\n--width=480\n--height=320\n");

    EXPECT_EQ(run("Quiet", "kept"), noErr);
    EXPECT_EQ(testsupport::readFile(output.string() + ".quiet"), "kept")
        << "ran before HandleSelection returned";
}

TEST_F(TextScriptsTest, FailuresReturnAnError) {
    addScript("Fails.clipboard", "cat > /dev/null; echo 'bad input' >&2; exit 3\n");
    addScript("Crashes", "kill -TERM $$\n");
    addScript("Ignores Input", "exit 0\n");
    addScript("Unreadable", "exit 0\n");
    EXPECT_NE(run("Fails", "text"), noErr);
    EXPECT_NE(run("Crashes", "text"), noErr);
    // A script that never reads a large text neither fails nor takes the host down with SIGPIPE.
    EXPECT_EQ(run("Ignores Input", std::string(4 << 20, 'x')), noErr);

    AEDescOwner text;
    textContext(text, CFSTR("text"));
    ASSERT_FALSE(examine(text.get()).empty());
    fs::remove(scripts / "Unreadable");
    EXPECT_NE((*plugin)->HandleSelection(plugin, text.get(), 4), noErr) << "removed while the menu was open";
    EXPECT_EQ((*plugin)->HandleSelection(plugin, text.get(), 99), paramErr) << "no such command";
}

TEST_F(TextScriptsTest, AScriptThatHangsIsStoppedWithItsChildren) {
    fs::path pidFile = home.root() / "child.pid";
    addScript("Hangs.clipboard", "sleep 300 &\necho $! > '" + pidFile.string() + "'\nwait\n");
    auto start = std::chrono::steady_clock::now();
    EXPECT_NE(run("Hangs", "text"), noErr);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed, std::chrono::seconds(30));

    // The background child was killed with the script: gone, or a zombie waiting for its new parent.
    std::string pid = testsupport::readFile(pidFile);
    ASSERT_FALSE(pid.empty());
    pid.erase(pid.find_last_not_of('\n') + 1);
    // A killed process takes a moment to become a zombie: wait for it, within a bound.
    auto stateOf = [&](std::string& line) {
        std::ifstream stat("/proc/" + pid + "/stat");
        line.clear();
        return std::getline(stat, line) ? line.substr(line.rfind(')') + 2, 1) : std::string("gone");
    };
    std::string line;
    std::string state = stateOf(line);
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         state != "Z" && state != "gone" && std::chrono::steady_clock::now() < until; state = stateOf(line))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(state == "Z" || state == "gone") << line;
}

TEST_F(TextScriptsTest, ExamplesAreCopiedIntoANewFolderOnly) {
    AEDescOwner text;
    auto menu = examine(textContext(text, CFSTR("x"))->get());
    EXPECT_EQ(titles(menu),
              (std::vector<std::string>{"Count Words and Characters", "Pretty-Print JSON", "Sort Lines"}));

    EXPECT_EQ(run("Sort Lines", "b\nc\na\n"), noErr);
    EXPECT_EQ(toolOutput(), "a\nb\nc\n-selection\nclipboard\n-in\n");
    EXPECT_EQ(run("Count Words and Characters", "Grüße aus\nKöln\n"), noErr);
    EXPECT_EQ(toolOutput(),
              "3 words\n15 characters\n2 lines\n--text-info\n--title\nCount Words and Characters\n"
              "--width=480\n--height=320\n");
    EXPECT_EQ(run("Pretty-Print JSON", "{\"a\": [1, \"é\"]}"), noErr);
    EXPECT_EQ(toolOutput(), "{\n  \"a\": [\n    1,\n    \"é\"\n  ]\n}-selection\nclipboard\n-in\n");
    EXPECT_NE(run("Pretty-Print JSON", "{not json"), noErr);

    // A folder the user emptied stays empty; their own scripts are never replaced.
    for (const auto& entry : fs::directory_iterator(scripts))
        fs::remove(entry.path());
    EXPECT_TRUE(examine(text.get()).empty());
    addScript("Sort Lines.clipboard", "echo mine\n");
    EXPECT_EQ(titles(examine(text.get())), (std::vector<std::string>{"Sort Lines"}));
    EXPECT_EQ(testsupport::readFile(scripts / "Sort Lines.clipboard"), "#!/bin/sh\necho mine\n");
}

} // namespace
