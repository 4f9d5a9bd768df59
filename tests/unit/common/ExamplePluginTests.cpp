// ExamplePluginTests.cpp - the example plug-ins as a host sees them: their menus for file and text
// contexts, and their commands reaching stand-in desktop tools put first on PATH.
#include "CommonTestSupport.h"
#include "MenuListReader.h"
#include "PluginBundles.h"

#include <AEText.h>
#include <PluginLoader.h>

#include <AE/AEDescOwner.h>
#include <Carbon/Aliases.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace commontest;
using testsupport::TempHome;

namespace {

// A list of alias descriptors for the paths, as the agent builds a file context.
void makeFileContext(const std::vector<fs::path>& paths, AEDescList* context) {
    // An ASSERT inside this helper returns only from the helper. On failure the test carries on
    // with a partial context, but gtest has already recorded the failure. The alias handle is
    // disposed of right after AEPutPtr because the list keeps its own bytes.
    ASSERT_EQ(AECreateList(nullptr, 0, false, context), noErr);
    for (const auto& path : paths) {
        FSRef ref;
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr) << path;
        AliasHandle alias = nullptr;
        ASSERT_EQ(FSNewAlias(nullptr, &ref, &alias), noErr);
        ASSERT_EQ(AEPutPtr(context, 0, typeAlias, *alias, GetAliasSize(alias)), noErr);
        DisposeHandle(reinterpret_cast<Handle>(alias));
    }
}

// Each test gets its own temporary home and its own tool folder. Plug-ins opened through load are
// remembered so that TearDown releases each one exactly once.
struct ExamplePluginTest : ::testing::Test {
    TempHome home;
    fs::path output = home.root() / "tool-output";
    // savedPath is read when the fixture is built, before SetUp replaces PATH, so TearDown can
    // restore the runner's value. An unset PATH comes back as an empty one.
    std::string savedPath = getenv("PATH") ? getenv("PATH") : "";

    void SetUp() override {
        // Each stand-in tool writes what it received (stdin, then its arguments) to $KEYVANE_TEST_OUT,
        // through a temporary file so that the test never reads a half-written result.
        const char* recorder =
            "#!/bin/sh\n"
            "/bin/cat > \"$KEYVANE_TEST_OUT.tmp\"\n"
            "for argument in \"$@\"; do printf '%s\\n' \"$argument\" >> \"$KEYVANE_TEST_OUT.tmp\"; done\n"
            "/bin/mv \"$KEYVANE_TEST_OUT.tmp\" \"$KEYVANE_TEST_OUT\"\n";
        // The same recorder script is installed under all three tool names and made executable for
        // the owner. PATH then holds only this folder, so the plug-ins reach no other copy of
        // these tools. For the same reason the script calls cat and mv by full path.
        for (const char* tool : {"xclip", "notify-send", "xdg-open"}) {
            testsupport::writeFile(home.root() / "bin" / tool, recorder);
            fs::permissions(home.root() / "bin" / tool, fs::perms::owner_all);
        }
        setenv("PATH", (home.root() / "bin").c_str(), 1);
        setenv("KEYVANE_TEST_OUT", output.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
    }

    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        unsetenv("KEYVANE_TEST_OUT");
        // TearDown runs after PATH is put back, and calls Release once for each successful load.
        for (auto* interface : loaded)
            (*interface)->Release(interface);
    }

    // A bundle that fails to load returns null and is not recorded, so TearDown never releases it.
    // Each test stops at its ASSERT_NE instead.
    ContextualMenuInterfaceStruct** load(const std::string& name) {
        auto* interface = LoadPlugin(fileURL(builtExamplePlugin(name).string(), true).get());
        if (interface)
            loaded.push_back(interface);
        return interface;
    }

    std::vector<MenuEntry> examine(ContextualMenuInterfaceStruct** interface, const AEDesc* context) {
        AEDescOwner list;
        EXPECT_EQ(AECreateList(nullptr, 0, false, list.initializeInto()), noErr);
        EXPECT_EQ((*interface)->ExamineContext(interface, context, list.get()), noErr);
        return readMenu(list.get());
    }

    // What the stand-in tool wrote; waits for the detached tool to finish, up to a generous limit.
    std::string toolOutput() {
        // The loop polls every 10 ms, up to 1000 times, which is about ten seconds. Because the
        // recorder renames its temporary file into place only when it is done, the file existing
        // means it is complete. Removing it afterwards makes the next command in the same test
        // wait for its own output.
        for (int attempt = 0; attempt < 1000 && !fs::exists(output); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string text = testsupport::readFile(output);
        fs::remove(output);
        return text;
    }

    std::vector<ContextualMenuInterfaceStruct**> loaded;
};

// Copy Path and Copy File URI are both dynamic, and the second carries Option, so under the
// CMItemIsAlternate rules holding Option shows Copy File URI in place of Copy Path. Index 3 is the
// separator. A text context and a null descriptor both get an empty list.
TEST_F(ExamplePluginTest, FileActionsMenuForFiles) {
    auto* plugin = load("FileActions");
    ASSERT_NE(plugin, nullptr);
    testsupport::writeFile(home.root() / "docs/a file.txt", "12345");
    AEDescOwner context;
    makeFileContext({home.root() / "docs/a file.txt"}, context.get());

    auto menu = examine(plugin, context.get());
    ASSERT_EQ(titles(menu), (std::vector<std::string>{"Copy Path", "Copy File URI", "Copy Name", "-",
                                                      "Open Terminal Here", "Show Size"}));
    EXPECT_EQ(menu[0].attributes, UInt32(kMenuItemAttrDynamic));
    EXPECT_EQ(menu[1].attributes, UInt32(kMenuItemAttrDynamic));
    EXPECT_EQ(menu[1].modifiers, UInt32(kMenuOptionModifier)) << "the alternate of Copy Path";
    EXPECT_EQ(menu[3].attributes, UInt32(kMenuItemAttrSeparator));

    AEDescOwner text;
    ASSERT_EQ(CreateUniTextDescFromCFString(CFSTR("just text"), text.initializeInto()), noErr);
    EXPECT_TRUE(examine(plugin, text.get()).empty()) << "nothing to offer for text";
    AEDesc none = {typeNull, nullptr};
    EXPECT_TRUE(examine(plugin, &none).empty());
}

// The file name contains a semicolon, spaces and a shell command to check that names travel as
// data. Paths arrive on stdin one per line, and the URIs are percent-encoded (space as %20,
// semicolon as %3B). The last path runs straight into "-selection" because the recorder appends
// arguments right after stdin, and stdin ends without a newline.
TEST_F(ExamplePluginTest, FileActionsCopiesPathsURIsAndNames) {
    auto* plugin = load("FileActions");
    ASSERT_NE(plugin, nullptr);
    fs::path file = home.root() / "docs/a file; rm -rf ~.txt";
    fs::path folder = home.root() / "docs/sub folder";
    testsupport::writeFile(file, "x");
    fs::create_directories(folder);
    AEDescOwner context;
    makeFileContext({file, folder}, context.get());
    auto menu = examine(plugin, context.get());
    ASSERT_EQ(menu.size(), 6u);

    (*plugin)->HandleSelection(plugin, context.get(), static_cast<SInt32>(menu[0].commandID));
    EXPECT_EQ(toolOutput(), file.string() + "\n" + folder.string() + "-selection\nclipboard\n-in\n")
        << "one path a line on stdin, never in the arguments";

    (*plugin)->HandleSelection(plugin, context.get(), static_cast<SInt32>(menu[1].commandID));
    std::string uris = toolOutput();
    EXPECT_NE(uris.find("file://" + home.root().string() + "/docs/a%20file%3B%20rm%20-rf%20~.txt\n"),
              std::string::npos)
        << uris;
    EXPECT_NE(uris.find("/docs/sub%20folder-selection"), std::string::npos) << uris;

    (*plugin)->HandleSelection(plugin, context.get(), static_cast<SInt32>(menu[2].commandID));
    EXPECT_EQ(toolOutput(), "a file; rm -rf ~.txt\nsub folder-selection\nclipboard\n-in\n");
}

// With xclip removed from PATH, command 1 must still produce output through one of the remaining
// recorders. That output names the command and the missing tool.
TEST_F(ExamplePluginTest, FileActionsReportsAMissingClipboardTool) {
    auto* plugin = load("FileActions");
    ASSERT_NE(plugin, nullptr);
    fs::remove(home.root() / "bin/xclip");
    testsupport::writeFile(home.root() / "f", "x");
    AEDescOwner context;
    makeFileContext({home.root() / "f"}, context.get());
    (*plugin)->HandleSelection(plugin, context.get(), 1);
    std::string message = toolOutput();
    EXPECT_NE(message.find("Copy to Clipboard\n"), std::string::npos) << message;
    EXPECT_NE(message.find("xclip"), std::string::npos) << message;
}

// The two files hold 1500 and 500 bytes, so the total is 2000 bytes, shown as 2.0 KB. The folder
// count of 2 is tree itself plus inner.
TEST_F(ExamplePluginTest, FileActionsShowsTheSizeOfAFolder) {
    auto* plugin = load("FileActions");
    ASSERT_NE(plugin, nullptr);
    testsupport::writeFile(home.root() / "tree/one", std::string(1500, 'a'));
    testsupport::writeFile(home.root() / "tree/inner/two", std::string(500, 'b'));
    AEDescOwner context;
    makeFileContext({home.root() / "tree"}, context.get());
    (*plugin)->HandleSelection(plugin, context.get(), 5);
    std::string message = toolOutput();
    EXPECT_NE(message.find("Show Size\n"), std::string::npos) << message;
    EXPECT_NE(message.find("tree\n2.0 KB (2000 bytes)\n2 files in 2 folders"), std::string::npos) << message;
}

// Change Case carries a four-item submenu. Look Up in Dictionary is dynamic and Search the Web
// carries Option, which makes it that item's alternate. A file context and empty text both get no
// menu.
TEST_F(ExamplePluginTest, TextActionsMenuForText) {
    auto* plugin = load("TextActions");
    ASSERT_NE(plugin, nullptr);
    AEDescOwner text;
    ASSERT_EQ(CreateUniTextDescFromCFString(CFSTR("hello world"), text.initializeInto()), noErr);
    auto menu = examine(plugin, text.get());
    ASSERT_EQ(titles(menu), (std::vector<std::string>{"Change Case", "-", "Count Words",
                                                      "Look Up in Dictionary", "Search the Web"}));
    ASSERT_TRUE(menu[0].hasSubmenu);
    EXPECT_EQ(titles(menu[0].submenu),
              (std::vector<std::string>{"UPPERCASE", "lowercase", "Title Case", "Sentence case"}));
    EXPECT_EQ(menu[3].attributes, UInt32(kMenuItemAttrDynamic));
    EXPECT_EQ(menu[4].modifiers, UInt32(kMenuOptionModifier));

    AEDescOwner files;
    testsupport::writeFile(home.root() / "f", "x");
    makeFileContext({home.root() / "f"}, files.get());
    EXPECT_TRUE(examine(plugin, files.get()).empty()) << "nothing to offer for files";
    AEDescOwner empty;
    ASSERT_EQ(CreateUniTextDescFromCFString(CFSTR(""), empty.initializeInto()), noErr);
    EXPECT_TRUE(examine(plugin, empty.get()).empty());
}

// Commands 10 to 13 change case and then copy the result. Sentence case lowercases the text, then
// capitalises after ". ", after "! " and after the newline. Command 20 counts 7 words and 34
// characters (the newline included) over 2 lines. Commands 30 and 31 open URLs with the text
// percent-encoded: space as %20, "!" as %21, newline as %0A.
TEST_F(ExamplePluginTest, TextActionsCommands) {
    auto* plugin = load("TextActions");
    ASSERT_NE(plugin, nullptr);
    AEDescOwner text;
    ASSERT_EQ(
        CreateUniTextDescFromCFString(CFSTR("the QUICK fox. jumps! over\nthe dog"), text.initializeInto()),
        noErr);

    struct Case {
        SInt32 command;
        const char* expected;
    };
    const Case cases[] = {
        {10, "THE QUICK FOX. JUMPS! OVER\nTHE DOG-selection\nclipboard\n-in\n"},
        {11, "the quick fox. jumps! over\nthe dog-selection\nclipboard\n-in\n"},
        {12, "The Quick Fox. Jumps! Over\nThe Dog-selection\nclipboard\n-in\n"},
        {13, "The quick fox. Jumps! Over\nThe dog-selection\nclipboard\n-in\n"},
        {20, "--app-name=Keyvane\nCount Words\n7 words\n34 characters\n2 lines\n"},
        {30, "https://en.wiktionary.org/wiki/"
             "Special:Search?search=the%20QUICK%20fox.%20jumps%21%20over%0Athe%20dog\n"},
        {31, "https://duckduckgo.com/?q=the%20QUICK%20fox.%20jumps%21%20over%0Athe%20dog\n"},
    };
    for (const auto& c : cases) {
        (*plugin)->HandleSelection(plugin, text.get(), c.command);
        EXPECT_EQ(toolOutput(), c.expected) << "command " << c.command;
    }
}

} // namespace
