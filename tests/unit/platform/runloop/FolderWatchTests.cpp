// FolderWatchTests.cpp - a folder's changes counted from the main loop, and when the count may be trusted.
#include "RunLoopTestSupport.h"

#include "runloop/FolderWatch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

using namespace runlooptest;
namespace fs = std::filesystem;

namespace {

// Runs `body` from the main loop, as a hot key's handler runs; checks that it ran.
void fromTheLoop(const std::function<void()>& body) {
    // ran catches the case where runFromTheLoop returns without calling the body; then none of the
    // body's expectations would run, and the test would pass having checked nothing.
    bool ran = false;
    runFromTheLoop([&] {
        ran = true;
        body();
    });
    EXPECT_TRUE(ran);
}

// Each test gets a fresh folder to watch and a sibling "-outside" folder, so renames can carry
// files across the watched boundary in both directions.
class FolderWatchTest : public ::testing::Test {
  protected:
    FolderWatchTest() {
        char pattern[] = "/tmp/folder-watch-XXXXXX";
        folder = mkdtemp(pattern);
        outside = folder.parent_path() / (folder.filename().string() + "-outside");
        fs::create_directory(outside);
    }
    ~FolderWatchTest() override {
        // Errors are ignored through the error_code, so a folder a test has already removed makes
        // cleanup a no-op instead of throwing from the destructor.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::remove_all(outside, ignored);
    }
    // Opening with "w" makes an empty file, or truncates one that exists.
    void make(const fs::path& path) { std::fclose(std::fopen(path.c_str(), "w")); }

    fs::path folder;
    fs::path outside;
};

TEST_F(FolderWatchTest, EveryKindOfChangeMovesTheCountSeenAtTheNextRun) {
    // forFolder gives nullptr when it is called from outside the main loop.
    EXPECT_EQ(runloop::FolderWatch::forFolder(folder), nullptr) << "outside the loop";
    runloop::FolderWatch* watch = nullptr;
    fromTheLoop([&] { watch = runloop::FolderWatch::forFolder(folder); });
    ASSERT_NE(watch, nullptr);

    // These files exist before any case runs, so "a file written" has something to append to and
    // "a file renamed in" has something to move.
    make(folder / "kept");
    make(outside / "arriving");
    struct Case {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"nothing", nullptr},
        {"a file made", [&] { make(folder / "made"); }},
        {"a file removed", [&] { fs::remove(folder / "made"); }},
        {"a file renamed in", [&] { fs::rename(outside / "arriving", folder / "arrived"); }},
        {"a file renamed out", [&] { fs::rename(folder / "arrived", outside / "left"); }},
        {"a file written",
         [&] {
             int fd = open((folder / "kept").c_str(), O_WRONLY | O_APPEND);
             ASSERT_GE(fd, 0);
             EXPECT_EQ(write(fd, "x", 1), 1);
             close(fd);
         }},
        {"a socket bound",
         [&] {
             int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s/port.sock", folder.c_str());
             EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             close(fd);
         }},
    };
    // The cases run in order and later ones depend on earlier ones: "made" is removed after it is
    // made, and "arrived" leaves after it arrives. For each case one loop run records the count,
    // the change happens between runs, and the next run must see a higher count, or the same count
    // for "nothing".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t before = 0;
        fromTheLoop([&] {
            EXPECT_TRUE(watch->current());
            before = watch->changes();
        });
        // current() holds only while the loop is running, so the same watch reads false here,
        // between runs.
        EXPECT_FALSE(watch->current()) << "outside the loop";
        if (c.change)
            c.change();
        // The change is counted before the next run's own source is served, though both are ready.
        fromTheLoop([&] {
            EXPECT_TRUE(watch->current());
            if (c.change)
                EXPECT_GT(watch->changes(), before);
            else
                EXPECT_EQ(watch->changes(), before);
        });
    }
}

TEST_F(FolderWatchTest, AFolderRemovedOrMissingIsNeverCurrent) {
    runloop::FolderWatch* watch = nullptr;
    fromTheLoop([&] {
        watch = runloop::FolderWatch::forFolder(folder);
        EXPECT_EQ(runloop::FolderWatch::forFolder(folder / "missing"), nullptr);
    });
    ASSERT_NE(watch, nullptr);
    // The watched folder and everything in it are gone before the next run.
    fs::remove_all(folder);
    // Made again at the same path: another folder, which the watch does not follow.
    fs::create_directory(folder);
    fromTheLoop([&] { EXPECT_FALSE(watch->current()); });
    fromTheLoop([&] {
        EXPECT_FALSE(watch->current());
        // Asking again for the same path gives back the existing pointer, even though that watch
        // is no longer current.
        EXPECT_EQ(runloop::FolderWatch::forFolder(folder), watch) << "one watch a path, not made again";
    });
}

} // namespace
