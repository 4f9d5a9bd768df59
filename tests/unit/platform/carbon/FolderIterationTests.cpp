// FolderIterationTests.cpp - FSOpenIterator and FSGetCatalogInfoBulk: batches, order, node flags, errors.
#include <Carbon/Files.h>

#include "TempHome.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::TempHome;

namespace {

// Returns an FSRef for an existing path. A failed FSPathMakeRef counts as a failure of the calling
// test.
FSRef refFor(const fs::path& path) {
    FSRef ref;
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
    return ref;
}

// A failed conversion yields "<error>", which keeps later comparisons against readdir's order
// failing visibly instead of stopping the test.
std::string pathOf(const FSRef& ref) {
    UInt8 buffer[4096];
    return FSRefMakePath(&ref, buffer, sizeof buffer) == noErr ? reinterpret_cast<const char*>(buffer)
                                                               : "<error>";
}

// The folder's entries in the order readdir gives them.
std::vector<std::string> readdirOrder(const fs::path& folder) {
    // Each entry is joined to the folder's path so it matches the full paths that pathOf returns.
    // "." and ".." are skipped because the iterator's entries are compared against this list.
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back((folder / name).string());
    }
    closedir(dir);
    return names;
}

// Holds the result of one FSGetCatalogInfoBulk call. isFolder runs parallel to paths.
struct Batch {
    OSErr status;
    std::vector<std::string> paths;
    std::vector<bool> isFolder;
};

// Opens a flat iterator and calls FSGetCatalogInfoBulk until the status is no longer noErr. Every
// call is recorded, including the last one, because the end status can arrive together with the
// final items. The guard of 100 calls stops a listing that never ends.
std::vector<Batch> readInBatches(const fs::path& folder, ItemCount batchSize, FSCatalogInfoBitmap whichInfo) {
    FSRef container = refFor(folder);
    FSIterator iterator = nullptr;
    EXPECT_EQ(FSOpenIterator(&container, kFSIterateFlat, &iterator), noErr);
    std::vector<Batch> batches;
    for (int guard = 0; guard < 100; ++guard) {
        std::vector<FSRef> refs(batchSize);
        std::vector<FSCatalogInfo> infos(batchSize);
        // count starts at 999 and changed starts at true, so the checks below prove that the call
        // overwrote both.
        ItemCount count = 999;
        Boolean changed = true;
        OSErr status = FSGetCatalogInfoBulk(iterator, batchSize, &count, &changed, whichInfo,
                                            whichInfo == kFSCatInfoNone ? nullptr : infos.data(), refs.data(),
                                            nullptr, nullptr);
        EXPECT_FALSE(changed);
        Batch batch{status, {}, {}};
        for (ItemCount i = 0; i < count; ++i) {
            batch.paths.push_back(pathOf(refs[i]));
            batch.isFolder.push_back(infos[i].nodeFlags & kFSNodeIsDirectoryMask);
        }
        batches.push_back(batch);
        // The loop breaks after the end status has been recorded, so the last batch is kept.
        if (status != noErr)
            break;
    }
    EXPECT_EQ(FSCloseIterator(iterator), noErr);
    return batches;
}

} // namespace

// Entries with i%3==0 (0, 3, …, 24) are folders, giving 9 folders and 16 files. Batches of ten
// give 10, 10 and 5.
TEST(FolderIteration, TwentyFiveEntriesInBatchesOfTen) {
    TempHome home;
    fs::path folder = home.root() / "items";
    for (int i = 0; i < 25; ++i) {
        if (i % 3 == 0)
            fs::create_directories(folder / ("dir" + std::to_string(i) + ".plugin"));
        else
            testsupport::writeFile(folder / ("file" + std::to_string(i)), "x");
    }

    std::vector<Batch> batches = readInBatches(folder, 10, kFSCatInfoNodeFlags);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].status, noErr);
    EXPECT_EQ(batches[1].status, noErr);
    EXPECT_EQ(batches[2].status, errFSNoMoreItems); // the last items come with the end status
    EXPECT_EQ(batches[0].paths.size(), 10u);
    EXPECT_EQ(batches[1].paths.size(), 10u);
    EXPECT_EQ(batches[2].paths.size(), 5u);

    std::vector<std::string> all;
    for (const Batch& batch : batches) {
        for (size_t i = 0; i < batch.paths.size(); ++i) {
            all.push_back(batch.paths[i]);
            EXPECT_EQ(batch.isFolder[i], fs::is_directory(batch.paths[i])) << batch.paths[i];
        }
    }
    // The iterator must pass entries on in readdir's order, without sorting them.
    EXPECT_EQ(all, readdirOrder(folder));
}

TEST(FolderIteration, BatchBoundaryAndEmptyFolder) {
    TempHome home;
    fs::path folder = home.root() / "twenty";
    for (int i = 0; i < 20; ++i)
        testsupport::writeFile(folder / std::to_string(i), "");
    // Twenty entries fill exactly two batches, so a third call is needed and it returns no items
    // with the end status. This differs from the 25-entry case, where the end status came with the
    // last five items.
    std::vector<Batch> batches = readInBatches(folder, 10, kFSCatInfoNone);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[2].status, errFSNoMoreItems);
    EXPECT_TRUE(batches[2].paths.empty());

    fs::create_directories(home.root() / "empty");
    // An empty folder ends on the very first call, which returns zero items.
    batches = readInBatches(home.root() / "empty", 10, kFSCatInfoNodeFlags);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].status, errFSNoMoreItems);
    EXPECT_TRUE(batches[0].paths.empty());
}

TEST(FolderIteration, Errors) {
    TempHome home;
    testsupport::writeFile(home.root() / "file", "x");
    FSRef file = refFor(home.root() / "file");
    FSRef folder = refFor(home.root());
    FSIterator iterator = nullptr;
    // The open must fail in three ways: on a file (errFSNotAFolder), with subtree iteration
    // (errFSBadIteratorFlags), and with no place for the iterator (paramErr).
    EXPECT_EQ(FSOpenIterator(&file, kFSIterateFlat, &iterator), errFSNotAFolder);
    EXPECT_EQ(FSOpenIterator(&folder, kFSIterateSubtree, &iterator), errFSBadIteratorFlags);
    EXPECT_EQ(FSOpenIterator(&folder, kFSIterateFlat, nullptr), paramErr);

    ASSERT_EQ(FSOpenIterator(&folder, kFSIterateFlat, &iterator), noErr);
    ItemCount count = 7;
    FSRef ref;
    EXPECT_EQ(
        FSGetCatalogInfoBulk(iterator, 0, &count, nullptr, kFSCatInfoNone, nullptr, &ref, nullptr, nullptr),
        errFSBadItemCount);
    // A zero maximum is refused, and the count is reset to 0 from the 7 it held before.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(
        FSGetCatalogInfoBulk(nullptr, 1, &count, nullptr, kFSCatInfoNone, nullptr, &ref, nullptr, nullptr),
        paramErr);
    EXPECT_EQ(FSCloseIterator(iterator), noErr);

    // Any leftover "gone" is cleared first. The FSRef is made while the folder exists, then the
    // folder is removed, so opening the iterator must give fnfErr.
    fs::remove_all(home.root() / "gone");
    fs::create_directories(home.root() / "gone");
    FSRef gone = refFor(home.root() / "gone");
    fs::remove(home.root() / "gone");
    EXPECT_EQ(FSOpenIterator(&gone, kFSIterateFlat, &iterator), fnfErr);
}
