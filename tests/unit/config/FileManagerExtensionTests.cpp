// FileManagerExtensionTests.cpp - which file managers the status panel lists, and what it says of each.
#include <FileManagerExtensions.h>

#include <TempHome.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using State = FileManagerExtensionState;

// How one file manager is found on the fake computer.
enum class Program { inPath, absent, notExecutable, aFolder, onlyInCurrentFolder };
enum class Folder { withModule, withModuleAndOthers, onlyOthers, empty, missing, moduleIsAFolder, notBuilt };

struct Case {
    const char* what;
    Program program;
    Folder folder;
    bool listed;
    State state = State::missing;
};

class FileManagerExtensionLinesTest : public ::testing::Test {
  protected:
    // Lays out the file manager "fm" as the case says; returns it with the search path to use.
    FileManagerExtension layOut(const Case& c, std::string& searchPath) {
        fs::path bin = home.root() / "bin";
        fs::path folder = home.root() / "extensions";
        fs::create_directories(bin);
        searchPath = "/nonexistent:" + bin.string();
        switch (c.program) {
        case Program::inPath:
            makeProgram(bin / "fm", 0755);
            break;
        case Program::notExecutable:
            makeProgram(bin / "fm", 0644);
            break;
        case Program::aFolder:
            fs::create_directories(bin / "fm");
            break;
        case Program::onlyInCurrentFolder:
            // An empty entry means the folder the panel happens to run in.
            makeProgram(home.root() / "fm", 0755);
            fs::current_path(home.root());
            searchPath = ":" + bin.string() + ":";
            break;
        case Program::absent:
            break;
        }
        switch (c.folder) {
        case Folder::withModuleAndOthers:
            testsupport::writeFile(folder / "fm-own.so", "module");
            [[fallthrough]];
        case Folder::withModule:
            testsupport::writeFile(folder / "keyvane-fm.so", "module");
            break;
        case Folder::onlyOthers:
            testsupport::writeFile(folder / "fm-own.so", "module");
            break;
        case Folder::empty:
            fs::create_directories(folder);
            break;
        case Folder::moduleIsAFolder:
            fs::create_directories(folder / "keyvane-fm.so");
            break;
        case Folder::missing:
        case Folder::notBuilt:
            break;
        }
        return {"Fm", "fm", c.folder == Folder::notBuilt ? "" : folder.string(), "keyvane-fm.so", true};
    }

    static void makeProgram(const fs::path& path, mode_t mode) {
        testsupport::writeFile(path, "#!/bin/sh\n");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }

    void TearDown() override { fs::current_path(start); }

    testsupport::TempHome home;
    fs::path start = fs::current_path();
};

TEST_F(FileManagerExtensionLinesTest,
       AFileManagerIsListedWhenInstalledAndTellsWhetherTheModuleIsInItsFolder) {
    const Case cases[] = {
        {"program and module", Program::inPath, Folder::withModule, true, State::inPlace},
        // Caja's folder does not exist until some extension is installed.
        {"program, no folder", Program::inPath, Folder::missing, true, State::missing},
        {"program, folder without module", Program::inPath, Folder::empty, true, State::missing},
        {"a folder named as the module", Program::inPath, Folder::moduleIsAFolder, true, State::missing},
        // Other extensions in the folder show the file manager is installed (started another way);
        // Keyvane's package makes the folder for its module whether the file manager is there or not.
        {"module among others, no program", Program::absent, Folder::withModuleAndOthers, true,
         State::inPlace},
        {"others only, no program", Program::absent, Folder::onlyOthers, true, State::missing},
        {"only Keyvane's module, no program", Program::absent, Folder::withModule, false},
        {"empty folder, no program", Program::absent, Folder::empty, false},
        {"neither", Program::absent, Folder::missing, false},
        {"a file that cannot run", Program::notExecutable, Folder::missing, false},
        {"a folder named as the program", Program::aFolder, Folder::missing, false},
        {"only in the current folder", Program::onlyInCurrentFolder, Folder::missing, false},
        {"not built, program", Program::inPath, Folder::notBuilt, true, State::notBuilt},
        {"not built, no program", Program::absent, Folder::notBuilt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::current_path(start);
        fs::remove_all(home.root() / "bin");
        fs::remove_all(home.root() / "extensions");
        fs::remove(home.root() / "fm");
        std::string searchPath;
        FileManagerExtension manager = layOut(c, searchPath);
        std::vector<FileManagerExtensionLine> lines = FileManagerExtensionLines({manager}, searchPath);
        ASSERT_EQ(lines.size(), c.listed ? 1u : 0u);
        if (c.listed) {
            EXPECT_EQ(lines[0].name, "Fm");
            EXPECT_EQ(lines[0].state, c.state);
        }
    }
}

TEST_F(FileManagerExtensionLinesTest, LinesKeepTheOrderGivenAndSayWhetherThePackageCarriesTheModule) {
    fs::path root = home.root();
    fs::create_directories(root / "bin");
    testsupport::writeFile(root / "bin/thunar", "#!/bin/sh\n");
    ASSERT_EQ(chmod((root / "bin/thunar").c_str(), 0755), 0);
    testsupport::writeFile(root / "nautilus/keyvane-nautilus.so", "module");
    testsupport::writeFile(root / "nautilus/libnautilus-image-properties.so", "its own");
    std::vector<FileManagerExtension> known{
        {"Thunar", "thunar", (root / "thunarx-3").string(), "keyvane-thunar.so", false},
        {"Caja", "caja", (root / "caja").string(), "keyvane-caja.so", true},
        {"Nautilus", "nautilus", (root / "nautilus").string(), "keyvane-nautilus.so", true},
    };

    std::vector<FileManagerExtensionLine> lines = FileManagerExtensionLines(known, (root / "bin").string());

    ASSERT_EQ(lines.size(), 2u) << "Caja is neither in the search path nor has its folder";
    EXPECT_EQ(lines[0].name, "Thunar");
    EXPECT_EQ(lines[0].state, State::missing);
    EXPECT_FALSE(lines[0].inDebianPackage);
    EXPECT_EQ(lines[1].name, "Nautilus");
    EXPECT_EQ(lines[1].state, State::inPlace);
    EXPECT_TRUE(lines[1].inDebianPackage);
}

// A module this build makes and an empty folder for it would hide the file manager's line; a folder
// for a module of another name would always say "not in place".
TEST(KnownFileManagerExtensions, EachExtensionThisBuildMakesHasItsFileManagersFolder) {
    std::set<std::string> built;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(FILEMANAGER_MODULES_DIR, error))
        if (entry.path().extension() == ".so")
            built.insert(entry.path().filename().string());
    for (const FileManagerExtension& manager : KnownFileManagerExtensions()) {
        SCOPED_TRACE(manager.name);
        EXPECT_EQ(built.count(manager.module) == 1, !manager.folder.empty()) << manager.module;
        // The file manager reads one absolute folder, wherever the panel runs.
        if (!manager.folder.empty()) {
            EXPECT_TRUE(fs::path(manager.folder).is_absolute()) << manager.folder;
        }
    }
}

} // namespace
