// FindFolderTests.cpp - FSFindFolder for each domain, resolved from the environment of the moment.
#include <Carbon/Folders.h>

#include "TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using testsupport::TempHome;

namespace {

// Result of one lookup: the status, and the resolved path only when the status is noErr, otherwise
// an empty string.
struct Found {
    OSErr status;
    std::string path;
};

// Wraps FSFindFolder and turns the FSRef into a path. On a failed lookup the FSRef is never read,
// and the empty path makes any path comparison fail visibly. A failed FSRefMakePath is reported
// through EXPECT_EQ as a failure of the test that called this helper.
Found findFolder(FSVolumeRefNum domain, OSType type, Boolean create) {
    FSRef ref;
    OSErr status = FSFindFolder(domain, type, create, &ref);
    if (status != noErr)
        return {status, ""};
    UInt8 buffer[4096];
    EXPECT_EQ(FSRefMakePath(&ref, buffer, sizeof buffer), noErr);
    return {status, reinterpret_cast<const char*>(buffer)};
}

} // namespace

// For each domain the folder first must not exist, then kCreateFolder must make it at the expected
// place, then a plain lookup must find it. The steps only mean something in this order, because
// the first check has to run before anything is created.
TEST(FindFolder, ContextualMenuItemsOfEachDomain) {
    TempHome home;
    struct Case {
        FSVolumeRefNum domain;
        fs::path expected;
    };
    const Case cases[] = {
        {kUserDomain, home.dataHome() / "contextual-menu-items"},
        {kLocalDomain, home.localData() / "contextual-menu-items"},
        {kSystemDomain, home.systemArchLibrary() / "contextual-menu-items"},
    };
    for (const Case& c : cases) {
        // Failures inside the loop are tagged with the domain's number, so the failing case can be
        // told apart.
        SCOPED_TRACE(c.domain);
        // A lookup with kDontCreateFolder must not create the folder as a side effect, which is
        // why the next line checks that nothing appeared on disk.
        EXPECT_EQ(findFolder(c.domain, kContextualMenuItemsFolderType, kDontCreateFolder).status, fnfErr);
        EXPECT_FALSE(fs::exists(c.expected));
        Found made = findFolder(c.domain, kContextualMenuItemsFolderType, kCreateFolder);
        EXPECT_EQ(made.status, noErr);
        EXPECT_EQ(made.path, c.expected.string());
        EXPECT_TRUE(fs::is_directory(c.expected));
        // This third lookup shows that the folder made just before is now found without asking for
        // it to be created.
        EXPECT_EQ(findFolder(c.domain, kContextualMenuItemsFolderType, kDontCreateFolder).path,
                  c.expected.string());
    }
    // kOnAppropriateDisk is expected to resolve like the user domain. It runs after the loop, when
    // the user folder already exists; before that it would give fnfErr and an empty path.
    EXPECT_EQ(findFolder(kOnAppropriateDisk, kContextualMenuItemsFolderType, kDontCreateFolder).path,
              (home.dataHome() / "contextual-menu-items").string());
}

TEST(FindFolder, OtherFolderTypes) {
    TempHome home;
    // TMPDIR points into the test's own tree, so the temporary folder does not depend on the
    // machine. The folder is created on the next line because the temporary-folder lookups below
    // pass kDontCreateFolder.
    setenv("TMPDIR", (home.root() / "tmp").c_str(), 1);
    fs::create_directories(home.root() / "tmp");
    // Preferences is a subfolder that a fresh home may lack, so it is asked for with
    // kCreateFolder. Application support, by contrast, is the data folder itself, with no
    // subfolder.
    EXPECT_EQ(findFolder(kUserDomain, kPreferencesFolderType, kCreateFolder).path,
              (home.configHome() / "preferences").string());
    EXPECT_EQ(findFolder(kUserDomain, kApplicationSupportFolderType, kDontCreateFolder).path,
              home.dataHome().string());
    EXPECT_EQ(findFolder(kLocalDomain, kApplicationSupportFolderType, kDontCreateFolder).path,
              home.localData().string());
    EXPECT_EQ(findFolder(kUserDomain, kTemporaryFolderType, kDontCreateFolder).path,
              (home.root() / "tmp").string());
    EXPECT_EQ(findFolder(kSystemDomain, kTemporaryFolderType, kDontCreateFolder).path,
              (home.root() / "tmp").string());
    // This drops the override so that later tests in the same process do not resolve into this
    // test's folder.
    unsetenv("TMPDIR");
}

// The environment is read at every call and nothing is cached. A second TempHome made while the
// first still lives must change the answer.
TEST(FindFolder, FollowsTheEnvironmentAtEachCall) {
    TempHome first;
    std::string firstPath = findFolder(kUserDomain, kContextualMenuItemsFolderType, kCreateFolder).path;
    EXPECT_EQ(firstPath, (first.dataHome() / "contextual-menu-items").string());
    {
        TempHome second;
        unsetenv("XDG_DATA_HOME"); // falls back to $HOME/.local/share
        unsetenv("XDG_DATA_DIRS"); // falls back to /usr/local/share:/usr/share
        // With XDG_DATA_HOME unset, the user folder falls under the second home's .local/share.
        EXPECT_EQ(findFolder(kUserDomain, kContextualMenuItemsFolderType, kCreateFolder).path,
                  (second.home() / ".local/share/contextual-menu-items").string());
        FSRef ref;
        // The local and system results now come from the machine's real folders, so the expected
        // status is worked out from whether those folders exist: noErr if they do, fnfErr if not.
        OSErr local = FSFindFolder(kLocalDomain, kApplicationSupportFolderType, kDontCreateFolder, &ref);
        EXPECT_EQ(local, fs::is_directory("/usr/local/share") ? noErr : fnfErr);
        OSErr system = FSFindFolder(kSystemDomain, kApplicationSupportFolderType, kDontCreateFolder, &ref);
        EXPECT_EQ(system, fs::is_directory("/usr/share") ? noErr : fnfErr);
    }
}

// The all-users folder is /usr/local/share, where an install for every user puts its files, wherever
// the session's list has it; the system's is /usr/share. A list with neither gives its first and last.
TEST(FindFolder, AllUsersAndSystemFoldersAmongTheSessionsDataFolders) {
    TempHome home;
    // Several cases name these two folders, so a machine that lacks either one would give fnfErr
    // instead of the expected path.
    if (!fs::is_directory("/usr/local/share") || !fs::is_directory("/usr/share"))
        GTEST_SKIP() << "needs /usr/local/share and /usr/share";
    const std::string a = (home.root() / "a").string();
    const std::string b = (home.root() / "b").string();
    fs::create_directories(a);
    fs::create_directories(b);
    struct Case {
        const char* dataDirs; // null: unset
        std::string local;
        std::string system;
    };
    // The trailing slashes here must not appear in the result: this case expects
    // "/usr/local/share" and "/usr/share" exactly.
    const std::string desktopFirst = a + ":/usr/local/share/:/usr/share/:" + b;
    const std::string onlyLocal = a + ":/usr/local/share";
    const std::string twoOfOurs = a + ":" + b;
    // Cases traced: unset gives the two defaults; "/usr/share" alone gives it for both domains;
    // the reversed pair still gives local=/usr/local/share; a:/usr/local/share has no /usr/share,
    // so system is its last entry; a:b gives a and b; a alone gives a twice.
    const Case cases[] = {
        {nullptr, "/usr/local/share", "/usr/share"},
        {"/usr/share", "/usr/share", "/usr/share"},
        {desktopFirst.c_str(), "/usr/local/share", "/usr/share"},
        {"/usr/share:/usr/local/share", "/usr/local/share", "/usr/share"},
        {onlyLocal.c_str(), "/usr/local/share", "/usr/local/share"},
        {twoOfOurs.c_str(), a, b},
        {a.c_str(), a, a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataDirs ? c.dataDirs : "unset");
        // The last case leaves XDG_DATA_DIRS set to a when the test ends.
        if (c.dataDirs)
            setenv("XDG_DATA_DIRS", c.dataDirs, 1);
        else
            unsetenv("XDG_DATA_DIRS");
        EXPECT_EQ(findFolder(kLocalDomain, kApplicationSupportFolderType, kDontCreateFolder).path, c.local);
        EXPECT_EQ(findFolder(kSystemDomain, kApplicationSupportFolderType, kDontCreateFolder).path, c.system);
    }
}

TEST(FindFolder, Errors) {
    TempHome home;
    FSRef ref;
    EXPECT_EQ(FSFindFolder(kUserDomain, kPreferencesFolderType, kCreateFolder, nullptr), paramErr);
    // The value 12 is not accepted as a domain (paramErr), whereas the network domain, the unknown
    // type 'zzzz' and a local desktop folder are well-formed requests that give fnfErr.
    EXPECT_EQ(FSFindFolder(12, kPreferencesFolderType, kCreateFolder, &ref), paramErr);
    EXPECT_EQ(FSFindFolder(kNetworkDomain, kPreferencesFolderType, kCreateFolder, &ref), fnfErr);
    EXPECT_EQ(FSFindFolder(kUserDomain, 'zzzz', kCreateFolder, &ref), fnfErr);
    EXPECT_EQ(FSFindFolder(kLocalDomain, kDesktopFolderType, kCreateFolder, &ref), fnfErr);

    // A file where the folder should be is not a folder.
    testsupport::writeFile(home.dataHome() / "contextual-menu-items", "not a folder");
    // Even with kCreateFolder, a plain file in the folder's place gives dirNFErr rather than
    // fnfErr or an attempt to create the folder.
    EXPECT_EQ(FSFindFolder(kUserDomain, kContextualMenuItemsFolderType, kCreateFolder, &ref), dirNFErr);
}

// Plug-ins are code for one architecture: the system's folder for them is the architecture library folder
// beside the system's data folder (/usr/lib/<triplet> beside /usr/share), however the list writes it.
TEST(FindFolder, SystemContextualMenuItemsBesideTheSystemDataFolder) {
    TempHome home;
    const fs::path a = home.root() / "a";
    const fs::path b = home.root() / "b";
    struct Case {
        std::string dataDirs;
        fs::path expected;
    };
    // Traced: in the first case the trailing "/" on b/share is ignored, so b is used. In the
    // second, the empty last entry and the doubled slash are skipped, leaving a. In the third, the
    // sibling of data/share is data/<arch lib dir>.
    const Case cases[] = {
        {(a / "share").string() + ":" + (b / "share").string() + "/", b / MACPLATFORM_ARCH_LIBDIR},
        {(a / "share").string() + "//:", a / MACPLATFORM_ARCH_LIBDIR},
        {(b / "data/share").string(), b / "data" / MACPLATFORM_ARCH_LIBDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataDirs);
        setenv("XDG_DATA_DIRS", c.dataDirs.c_str(), 1);
        fs::path expected = c.expected / "contextual-menu-items";
        // The folders a and b are never created in this test, so kCreateFolder must make every
        // missing parent as well as the final folder.
        Found made = findFolder(kSystemDomain, kContextualMenuItemsFolderType, kCreateFolder);
        EXPECT_EQ(made.status, noErr);
        EXPECT_EQ(made.path, expected.string());
        EXPECT_TRUE(fs::is_directory(expected));
    }
}
