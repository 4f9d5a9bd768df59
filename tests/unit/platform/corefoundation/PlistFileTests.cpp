// PlistFileTests.cpp - the layer's internal file API: bounded reads and atomic replacement.
#include "SamplePropertyLists.h"

#include "corefoundation/PlistFile.h"

#include <TempHome.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

using namespace storagetest;
namespace fs = std::filesystem;

namespace {

// Sorts the names so that comparisons do not depend on the order in which the directory is
// iterated.
std::vector<std::string> folderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// There is one case per status: a path that does not exist, text that does not parse, a folder
// where a file is expected, and a valid list. The result is non-null only for Read.
TEST(PlistFile, ReportsMissingInvalidUnreadableAndReadFiles) {
    testsupport::TempHome home;
    auto folder = home.root() / "files";
    fs::create_directories(folder / "a-folder.plist");
    testsupport::writeFile(folder / "garbage.plist", "not a plist");
    testsupport::writeFile(folder / "good.plist", "<plist><array><string>x</string></array></plist>");
    struct Case {
        const char* name;
        cf::PlistFileStatus status;
    } cases[] = {
        {"absent.plist", cf::PlistFileStatus::Missing},
        {"garbage.plist", cf::PlistFileStatus::Invalid},
        {"a-folder.plist", cf::PlistFileStatus::Unreadable},
        {"good.plist", cf::PlistFileStatus::Read},
    };
    for (auto& c : cases) {
        // The status starts at Read so that the cases expecting another status prove the call
        // overwrote it.
        cf::PlistFileStatus status = cf::PlistFileStatus::Read;
        auto result = adoptCF(
            cf::createPropertyListFromFile((folder / c.name).string(), kCFPropertyListImmutable, &status));
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(static_cast<bool>(result), c.status == cf::PlistFileStatus::Read) << c.name;
    }
    // A missing parent folder also yields null, and the status pointer may be left out.
    EXPECT_FALSE(adoptCF(cf::createPropertyListFromFile((folder / "absent/below.plist").string())));
}

// The full sample tree round-trips through the same path in both XML and binary form, with the
// second write replacing the first.
TEST(PlistFile, WritesAtomicallyLeavingOnlyTheFile) {
    testsupport::TempHome home;
    auto path = home.root() / "Info.plist";
    auto tree = makeEveryTypeDictionary();
    for (CFPropertyListFormat format : {kCFPropertyListXMLFormat_v1_0, kCFPropertyListBinaryFormat_v1_0}) {
        ASSERT_EQ(cf::writePropertyListFile(path.string(), tree.get(), format), 0);
        auto back = adoptCF(cf::createPropertyListFromFile(path.string()));
        EXPECT_TRUE(CFEqual(back.get(), tree.get()));
    }
    // Only Info.plist is added beside the folders TempHome made, so no temporary file is left
    // after either write.
    EXPECT_EQ(folderEntries(home.root()),
              (std::vector<std::string>{"Info.plist", "home", "local", "runtime", "system"}));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // A file created by the write has owner read and write only.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a new file is private";

    // The file is widened to 0644 first, so the check below shows that a replacement carries the
    // old mode over instead of resetting it to 0600.
    chmod(path.c_str(), 0644);
    ASSERT_EQ(cf::writePropertyListFile(path.string(), CFSTR("replaced"), kCFPropertyListXMLFormat_v1_0), 0);
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "a replaced file keeps its permissions";
}

// Each failing write returns an errno value and leaves the existing file's bytes and the folder's
// entries as they were.
TEST(PlistFile, FailedWritesLeaveTheOldFileAndNoTemporary) {
    testsupport::TempHome home;
    auto folder = home.root() / "files";
    auto path = folder / "kept.plist";
    fs::create_directories(folder);
    ASSERT_EQ(cf::writePropertyListFile(path.string(), CFSTR("old"), kCFPropertyListXMLFormat_v1_0), 0);
    std::string before = testsupport::readFile(path);

    auto uuid = adoptCF(CFUUIDCreate(nullptr));
    // A CFUUID is not a property list, so serialisation fails with EINVAL and the existing file is
    // kept.
    EXPECT_EQ(cf::writePropertyListFile(path.string(), uuid.get(), kCFPropertyListXMLFormat_v1_0), EINVAL);
    // A target whose folder does not exist fails with ENOENT.
    EXPECT_EQ(cf::writePropertyListFile((folder / "no-such-folder/x.plist").string(), CFSTR("x"),
                                        kCFPropertyListXMLFormat_v1_0),
              ENOENT);
    // A folder in the file's place cannot be replaced by a file.
    fs::create_directories(folder / "taken.plist");
    // For a folder in the file's place only a non-zero result is checked.
    EXPECT_NE(cf::writePropertyListFile((folder / "taken.plist").string(), CFSTR("x"),
                                        kCFPropertyListXMLFormat_v1_0),
              0);

    EXPECT_EQ(testsupport::readFile(path), before);
    // No temporary survives any of the three failures; taken.plist is only the folder this test
    // made.
    EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"kept.plist", "taken.plist"}));
}

// Temporaries are named by a dot, the file's name, a dot and six letters or digits. Only exact
// matches are removed: three letters, seven characters, a hyphen, a missing leading dot or another
// file's name all stay.
TEST(PlistFile, AbandonedTemporariesOfTheFileGoAndNothingElseDoes) {
    testsupport::TempHome home;
    auto folder = home.root() / "files";
    auto path = folder / "domain.plist";
    // A folder matching the temporary pattern is made first; it must neither stop the write nor be
    // removed later.
    fs::create_directories(folder / ".domain.plist.Dir123");
    ASSERT_EQ(cf::writePropertyListFile(path.string(), CFSTR("kept"), kCFPropertyListXMLFormat_v1_0), 0);
    // Left by writers killed between creating their temporary and renaming it.
    for (const char* name : {".domain.plist.a1B2c3", ".domain.plist.ZZZZZZ"})
        testsupport::writeFile(folder / name, "<?xml version=\"1.0\"?><plist><dict><key>half");
    // Near misses: other files' temporaries, the lock, moved-aside files, wrong lengths or characters.
    for (const char* name :
         {".other.plist.a1B2c3", "domain.plist.lock", "domain.plist.corrupt", ".domain.plist.abc",
          ".domain.plist.a1B2c3d", ".domain.plist.a1-2c3", "domain.plist.a1B2c3"})
        testsupport::writeFile(folder / name, "x");

    // The result is the count removed, here the two six-character names written above.
    EXPECT_EQ(cf::removeAbandonedTemporaries(path.string()), 2);
    EXPECT_EQ(
        folderEntries(folder),
        (std::vector<std::string>{".domain.plist.Dir123", ".domain.plist.a1-2c3", ".domain.plist.a1B2c3d",
                                  ".domain.plist.abc", ".other.plist.a1B2c3", "domain.plist",
                                  "domain.plist.a1B2c3", "domain.plist.corrupt", "domain.plist.lock"}));
    // The real file is untouched by the cleanup.
    EXPECT_TRUE(CFEqual(adoptCF(cf::createPropertyListFromFile(path.string())).get(), CFSTR("kept")));
    // When the folder does not exist, the call removes nothing and returns 0.
    EXPECT_EQ(cf::removeAbandonedTemporaries((folder / "absent/x.plist").string()), 0);
}
