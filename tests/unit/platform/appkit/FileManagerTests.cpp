// FileManagerTests.cpp - NSFileManager: creating, listing, copying and removing trees, and the errors that
// name the path.
#include "TempHome.h"

#include <AppKit/NSFileManager.h>

#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The returned wrapper owns the created string, so a temporary from this call lives until the end
// of the full expression that uses it.
CFRetainPtr<CFStringRef> path(const std::string& text) {
    return adoptCF(CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8));
}

std::string readFile(const std::string& file) {
    return testsupport::readFile(file);
}

// root is a path under the temporary home that does not exist yet; each test creates it first.
class FileManager : public ::testing::Test {
  protected:
    testsupport::TempHome home;
    NSFileManager* files = NSFileManager::defaultManager();
    std::string root = (home.root() / "work").string();
};

// Creating with intermediates builds both a and b at once. Repeating the call on the same path
// must also succeed.
TEST_F(FileManager, CreatesListsCopiesAndRemovesATree) {
    ASSERT_TRUE(files->createDirectoryAtPath(path(root + "/a/b").get(), true));
    EXPECT_TRUE(files->createDirectoryAtPath(path(root + "/a/b").get(), true))
        << "an existing folder is success";
    std::ofstream(root + "/a/b/file.txt") << "contents";
    // The link target is relative, so the copied link points at the copied file and not back into
    // the source tree.
    ASSERT_EQ(symlink("file.txt", (root + "/a/b/link").c_str()), 0);
    // The mode is set after the write so the file carries a known mode, which the copy must keep.
    chmod((root + "/a/b/file.txt").c_str(), 0640);

    bool isDirectory = false;
    // The same isDirectory flag is reused, so each call must overwrite it, setting it back to
    // false for the file.
    EXPECT_TRUE(files->fileExistsAtPath(path(root + "/a").get(), &isDirectory));
    EXPECT_TRUE(isDirectory);
    EXPECT_TRUE(files->fileExistsAtPath(path(root + "/a/b/file.txt").get(), &isDirectory));
    EXPECT_FALSE(isDirectory);

    NSFileManagerError error;
    ASSERT_TRUE(files->copyItemAtPath(path(root + "/a").get(), path(root + "/copy").get(), &error))
        << error.description;
    EXPECT_EQ(readFile(root + "/copy/b/file.txt"), "contents");
    // lstat does not follow the link, so it sees the copy's own type.
    struct stat status {};
    ASSERT_EQ(lstat((root + "/copy/b/link").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "links are copied as links";
    ASSERT_EQ(stat((root + "/copy/b/file.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);

    // The entries are expected in name order, file.txt before link.
    auto names = files->contentsOfDirectoryAtPath(path(root + "/copy/b").get());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(CFEqual(names[0].get(), CFSTR("file.txt")));
    EXPECT_TRUE(CFEqual(names[1].get(), CFSTR("link")));

    ASSERT_TRUE(files->removeItemAtPath(path(root + "/copy").get(), &error)) << error.description;
    EXPECT_FALSE(files->fileExistsAtPath(path(root + "/copy").get()));
    // The move leaves no copy to remove afterwards. Its result is checked only through the file
    // now under the new name.
    ASSERT_TRUE(files->moveItemAtPath(path(root + "/a").get(), path(root + "/moved").get(), &error));
    EXPECT_EQ(readFile(root + "/moved/b/file.txt"), "contents");
}

// Each case runs twice, once with an error to fill and once with null. The second run shows a null
// error is accepted and that the first failed call changed nothing.
TEST_F(FileManager, FailuresSayWhyAndWhere) {
    ASSERT_TRUE(files->createDirectoryAtPath(path(root).get(), false));
    std::ofstream(root + "/file") << "x";
    struct Case {
        const char* name;
        std::function<bool(NSFileManagerError*)> operation;
        int code;
        std::string pathInMessage;
    };
    const Case cases[] = {
        {"folder without its parent",
         [&](NSFileManagerError* e) {
             return files->createDirectoryAtPath(path(root + "/x/y").get(), false, e);
         },
         ENOENT, root + "/x/y"},
        {"folder that exists, without intermediates",
         [&](NSFileManagerError* e) { return files->createDirectoryAtPath(path(root).get(), false, e); },
         EEXIST, root},
        {"folder through a file",
         [&](NSFileManagerError* e) {
             // The message must name the path of the component that is a file, root/file, not the
             // full target root/file/sub.
             return files->createDirectoryAtPath(path(root + "/file/sub").get(), true, e);
         },
         ENOTDIR, root + "/file"},
        {"remove a missing item",
         [&](NSFileManagerError* e) { return files->removeItemAtPath(path(root + "/none").get(), e); },
         ENOENT, root + "/none"},
        {"copy a missing item",
         [&](NSFileManagerError* e) {
             return files->copyItemAtPath(path(root + "/none").get(), path(root + "/to").get(), e);
         },
         ENOENT, root + "/none"},
        {"copy onto an existing item",
         [&](NSFileManagerError* e) {
             // Copying over root, which exists, fails with EEXIST. The copy is not placed inside
             // root.
             return files->copyItemAtPath(path(root + "/file").get(), path(root).get(), e);
         },
         EEXIST, root},
        {"copy a folder into itself",
         [&](NSFileManagerError* e) {
             // The destination lies inside the source. The error names the destination, and the
             // check after the loop expects nothing left behind there.
             return files->copyItemAtPath(path(root).get(), path(root + "/inside").get(), e);
         },
         EINVAL, root + "/inside"},
        {"move onto an existing item",
         [&](NSFileManagerError* e) {
             return files->moveItemAtPath(path(root + "/file").get(), path(root).get(), e);
         },
         EEXIST, root},
    };
    for (const Case& c : cases) {
        NSFileManagerError error;
        EXPECT_FALSE(c.operation(&error)) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name << ": " << error.description;
        EXPECT_NE(error.description.find(c.pathInMessage), std::string::npos)
            << c.name << ": " << error.description;
        EXPECT_FALSE(c.operation(nullptr)) << c.name << " without an error to fill";
    }
    EXPECT_FALSE(files->fileExistsAtPath(path(root + "/inside").get())) << "no partial copy";
    EXPECT_EQ(readFile(root + "/file"), "x");

    NSFileManagerError error;
    // Listing a file gives an empty list and ENOTDIR, rather than a list with one entry.
    EXPECT_TRUE(files->contentsOfDirectoryAtPath(path(root + "/file").get(), &error).empty());
    EXPECT_EQ(error.code, ENOTDIR);
    EXPECT_FALSE(files->fileExistsAtPath(nullptr));
    // Removing the root folder must fail; there is no error argument, so only the result is
    // checked.
    EXPECT_FALSE(files->removeItemAtPath(path("/").get()));
}

// The pipe sits in a subfolder, so the file "a" may already have been copied when the copy fails.
// Nothing partial may remain, and the source must be intact.
TEST_F(FileManager, CopyThatFailsHalfwayLeavesNothing) {
    ASSERT_TRUE(files->createDirectoryAtPath(path(root + "/tree/sub").get(), true));
    std::ofstream(root + "/tree/a") << "a";
    ASSERT_EQ(mkfifo((root + "/tree/sub/pipe").c_str(), 0600), 0); // a pipe is not copied
    NSFileManagerError error;
    EXPECT_FALSE(files->copyItemAtPath(path(root + "/tree").get(), path(root + "/copy").get(), &error));
    EXPECT_EQ(error.code, ENOTSUP);
    EXPECT_FALSE(files->fileExistsAtPath(path(root + "/copy").get()));
    EXPECT_TRUE(files->fileExistsAtPath(path(root + "/tree/a").get())) << "the source is untouched";
}

} // namespace
