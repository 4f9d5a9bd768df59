// FileManagerActionsTests.cpp - the actions of each file manager's format, as fixtures in a temporary
// home: which show for which selection, what the started program receives for names with spaces and
// quotes, a malformed file skipped with one log line, and the folders read again after a change.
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

// The fixtures folder comes from a build-time definition.
const fs::path kFixtures = KEYVANE_FM_FIXTURES_DIR;

// Fills the context with one alias descriptor per path, in order. The alias handle is disposed
// once AEPutPtr has put its bytes in the list. A failed ASSERT leaves this function only, with the
// list partly filled.
void makeFileContext(const std::vector<fs::path>& paths, AEDescList* context) {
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

// The entry reached by following titles, or nullptr.
const MenuEntry* find(const std::vector<MenuEntry>& menu, std::initializer_list<std::string> path) {
    // Searches one level per title and descends into the match's submenu. When titles repeat, the
    // last match wins because the inner loop does not stop at the first. An empty path returns
    // nullptr.
    const std::vector<MenuEntry>* level = &menu;
    const MenuEntry* found = nullptr;
    for (const auto& title : path) {
        found = nullptr;
        for (const auto& entry : *level)
            if (entry.title == title)
                found = &entry;
        if (!found)
            return nullptr;
        level = &found->submenu;
    }
    return found;
}

struct FileManagerActionsTest : ::testing::Test {
    TempHome home;
    fs::path output = home.root() / "recorded";
    fs::path docs = home.root() / "docs";
    fs::path plain = docs / "plain.txt";
    fs::path quoted = docs / "it's \"a quoted\" name.txt";
    // The caller's PATH is kept (empty when unset) so TearDown can put it back.
    std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    ContextualMenuInterfaceStruct** plugin = nullptr;

    void SetUp() override {
        // The machine's shared MIME database, seen from the test's system data folder, so that no action
        // the machine itself has installed shows up in the menus.
        fs::create_directories(home.systemData());
        // The link points at /usr/share/mime, so files are still typed by the machine's MIME
        // database, while the fixtures copied next to it replace the action folders.
        fs::create_directory_symlink("/usr/share/mime", home.systemData() / "mime");
        auto copy = [](const fs::path& from, const fs::path& to) {
            fs::create_directories(to);
            fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        };
        copy(kFixtures / "nautilus", home.dataHome() / "nautilus");
        copy(kFixtures / "Thunar", home.configHome() / "Thunar");
        copy(kFixtures / "nemo", home.dataHome() / "nemo");
        copy(kFixtures / "file-manager", home.systemData() / "file-manager");
        copy(kFixtures / "kio", home.dataHome() / "kio");
        // Keyvane's own entry, as its installer puts it among the user's scripts.
        fs::copy_file(fs::path(KEYVANE_OWN_FM_RESOURCES_DIR) / "Keyvane Menu",
                      home.dataHome() / "nautilus/scripts/Keyvane Menu");
        copy(kFixtures / "record-args", home.root() / "bin");
        // The temporary bin folder comes first, so the fixtures' record-args program is found
        // before any other.
        setenv("PATH", ((home.root() / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
        // Tells the started program where to write its record.
        setenv("KEYVANE_TEST_OUT", output.c_str(), 1);
        testsupport::writeFile(plain, "plain text\n");
        testsupport::writeFile(quoted, "quoted text\n");

        plugin = LoadPlugin(fileURL(builtExamplePlugin("FileManagerActions").string(), true).get());
        ASSERT_NE(plugin, nullptr);
    }

    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        unsetenv("KEYVANE_TEST_OUT");
        if (plugin)
            (*plugin)->Release(plugin);
    }

    // Builds a file context for the paths, has the plugin fill a fresh list, and decodes it into
    // menu entries.
    std::vector<MenuEntry> examine(const std::vector<fs::path>& paths) {
        AEDescOwner context;
        makeFileContext(paths, context.get());
        AEDescOwner list;
        EXPECT_EQ(AECreateList(nullptr, 0, false, list.initializeInto()), noErr);
        EXPECT_EQ((*plugin)->ExamineContext(plugin, context.get(), list.get()), noErr);
        return readMenu(list.get());
    }

    // Runs the command at `path` in the menu for the two files; what the program wrote.
    std::string run(std::initializer_list<std::string> path) {
        // Examines again to learn the entry's command ID for these two files. The selection is
        // then handled with a new context for the same files.
        auto menu = examine({plain, quoted});
        const MenuEntry* entry = find(menu, path);
        if (!entry)
            return "<no such command>";
        AEDescOwner context;
        makeFileContext({plain, quoted}, context.get());
        OSStatus status =
            (*plugin)->HandleSelection(plugin, context.get(), static_cast<SInt32>(entry->commandID));
        if (status != noErr)
            return "<not started: " + std::to_string(status) + ">";
        // The program runs on its own; its result appears in one rename.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(output) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string text = testsupport::readFile(output);
        // Removing the output lets the next run wait for its own record.
        fs::remove(output);
        return text;
    }

    // Gives the URI of plain or quoted only. In quoted's name each space becomes %20 and each
    // double quote %22, while the apostrophe stays as is.
    std::string uri(const fs::path& path) {
        return "file://" + path.parent_path().string() + "/" +
               (path == quoted ? "it's%20%22a%20quoted%22%20name.txt" : "plain.txt");
    }
};

TEST_F(FileManagerActionsTest, EachSourceIsASubmenuOfTheActionsWhoseConditionsHold) {
    auto menu = examine({plain, quoted});
    ASSERT_EQ(titles(menu), (std::vector<std::string>{"Nautilus Scripts", "Thunar Actions", "Nemo Actions",
                                                      "File Manager Actions", "Service Menus"}));
    EXPECT_EQ(titles(menu[0].submenu), std::vector<std::string>{"Tools"})
        << "Keyvane Menu and README left out";
    EXPECT_EQ(titles(menu[0].submenu[0].submenu), std::vector<std::string>{"Record Selection"});
    EXPECT_EQ(titles(menu[1].submenu), std::vector<std::string>{"Checks"})
        << "no image action, no Keyvane Menu";
    EXPECT_EQ(titles(menu[1].submenu[0].submenu), std::vector<std::string>{"Record Paths"});
    EXPECT_EQ(titles(menu[2].submenu), std::vector<std::string>{"Record Text Files"})
        << "the mnemonic mark dropped; the folders-only action and the one whose program is missing hidden";
    EXPECT_EQ(titles(menu[3].submenu), std::vector<std::string>{"Record Text"});
    EXPECT_EQ(titles(menu[4].submenu), std::vector<std::string>{"Recording"});
    EXPECT_EQ(titles(menu[4].submenu[0].submenu), (std::vector<std::string>{"Record URIs", "Record First"}));

    // A folder: only what asks for folders (and Nautilus scripts, which have no conditions).
    auto folderMenu = examine({docs});
    ASSERT_EQ(titles(folderMenu), (std::vector<std::string>{"Nautilus Scripts", "Nemo Actions"}));
    EXPECT_EQ(titles(folderMenu[1].submenu), std::vector<std::string>{"Record Folders"});
    // Two selected items remove the single-selection folder action, which leaves only Nautilus
    // Scripts.
    EXPECT_TRUE(examine({docs, home.root()}).size() == 1) << "Record Folders is for a single selection";

    // An image by its content, whatever its name: Thunar's image condition holds, the text ones do not.
    fs::path picture = docs / "picture";
    // The 16 bytes are written with an explicit length because they contain NUL bytes that would
    // end a C string.
    testsupport::writeFile(picture, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    auto imageMenu = examine({picture});
    ASSERT_NE(find(imageMenu, {"Thunar Actions", "Record Images"}), nullptr);
    EXPECT_EQ(find(imageMenu, {"Nemo Actions"}), nullptr);

    AEDescOwner text;
    // A text context, not files, must yield an empty menu.
    ASSERT_EQ(CreateUniTextDescFromCFString(CFSTR("just text"), text.initializeInto()), noErr);
    AEDescOwner list;
    ASSERT_EQ(AECreateList(nullptr, 0, false, list.initializeInto()), noErr);
    EXPECT_EQ((*plugin)->ExamineContext(plugin, text.get(), list.get()), noErr);
    EXPECT_TRUE(readMenu(list.get()).empty()) << "nothing for text";
}

TEST_F(FileManagerActionsTest, EachFormatHandsTheFilesOverAsItsFileManagerDoes) {
    const std::string cwd = "cwd=" + docs.string() + "\n";
    const std::string p1 = plain.string(), p2 = quoted.string();
    struct Case {
        std::initializer_list<std::string> command;
        std::string expected;
    };
    const Case cases[] = {
        {{"Nautilus Scripts", "Tools", "Record Selection"},
         cwd + "plain.txt\nit's \"a quoted\" name.txt\nPATHS=" + p1 + "\n" + p2 + "\nURIS=" + uri(plain) +
             "\n" + uri(quoted) + "\nCURRENT=file://" + docs.string() + "\n"},
        {{"Thunar Actions", "Checks", "Record Paths"},
         cwd + "--paths\n" + p1 + "\n" + p2 + "\n--first\n" + p1 +
             "\n--names\nplain.txt\nit's \"a quoted\" name.txt\n"},
        {{"Nemo Actions", "Record Text Files"},
         cwd + "--quoted=" + p1 + " " + p2 + "\n--single=" + p1 + " " + p2 + "\n" + p1 + "\n" + p2 + "\n"},
        {{"File Manager Actions", "Record Text"}, cwd + "--files\n" + p1 + "\n" + p2 + "\n"},
        {{"Service Menus", "Recording", "Record URIs"}, cwd + uri(plain) + "\n" + uri(quoted) + "\n"},
        {{"Service Menus", "Recording", "Record First"}, cwd + "--first=" + p1 + "\n"},
    };
    // Builds the failure label from the command's path, e.g. "Nemo Actions > Record Text Files >
    // ".
    for (const auto& c : cases) {
        std::string name;
        for (const auto& part : c.command)
            name += part + " > ";
        EXPECT_EQ(run(c.command), c.expected) << name;
    }
}

TEST_F(FileManagerActionsTest, AMalformedFileIsSkippedWithOneLineAndTheRestStillShow) {
    // Overwrites Thunar's file with XML cut off mid-element, so that whole source disappears from
    // the menu.
    testsupport::writeFile(home.configHome() / "Thunar/uca.xml", "<actions><action><name>Half");
    testing::internal::CaptureStderr();
    auto menu = examine({plain});
    std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(find(menu, {"Thunar Actions"}), nullptr);
    EXPECT_NE(find(menu, {"Nemo Actions", "Record Text Files"}), nullptr);
    EXPECT_NE(find(menu, {"Service Menus", "Recording", "Record URIs"}), nullptr);
    // Each malformed file, including the broken Nemo fixture, must be named exactly once in the
    // captured log.
    for (const char* file : {"uca.xml", "broken.nemo_action"}) {
        size_t first = log.find(file);
        EXPECT_NE(first, std::string::npos) << file << " in: " << log;
        EXPECT_EQ(log.find(file, first + 1), std::string::npos) << "one line for " << file << ": " << log;
    }

    // A second examine with nothing changed must write nothing to stderr.
    testing::internal::CaptureStderr();
    examine({plain});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "unchanged folders are not read again";
}

TEST_F(FileManagerActionsTest, ChangedFoldersAreReadAgain) {
    ASSERT_EQ(find(examine({plain}), {"Nemo Actions", "Record Copy"}), nullptr);
    testsupport::writeFile(home.dataHome() / "nemo/actions/copy.nemo_action",
                           "[Nemo Action]\nName=Record Copy\nExec=record-args %F\nExtensions=any;\n");
    EXPECT_NE(find(examine({plain}), {"Nemo Actions", "Record Copy"}), nullptr) << "a new action file";

    fs::remove(home.dataHome() / "nemo/actions/copy.nemo_action");
    EXPECT_EQ(find(examine({plain}), {"Nemo Actions", "Record Copy"}), nullptr) << "a removed one";

    fs::create_directories(home.dataHome() / "nautilus/scripts/Tools/Deeper");
    fs::copy_file(home.root() / "bin/record-args", home.dataHome() / "nautilus/scripts/Tools/Deeper/Again");
    EXPECT_NE(find(examine({plain}), {"Nautilus Scripts", "Tools", "Deeper", "Again"}), nullptr)
        << "a new script";

    std::string uca = testsupport::readFile(home.configHome() / "Thunar/uca.xml");
    // Replaces exactly the 25 characters of "<name>Record Paths</name>": 6 for the opening tag, 12
    // for the title and 7 for the closing tag.
    uca.replace(uca.find("<name>Record Paths</name>"), 25, "<name>Record All Paths</name>");
    testsupport::writeFile(home.configHome() / "Thunar/uca.xml", uca);
    EXPECT_NE(find(examine({plain}), {"Thunar Actions", "Checks", "Record All Paths"}), nullptr)
        << "an edited file";
}

} // namespace
