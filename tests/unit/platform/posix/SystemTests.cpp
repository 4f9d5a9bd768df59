// SystemTests.cpp - the descriptor holder and the wrapped system calls: who closes what, and failures
// that name their call and errno.
#include <Posix/System.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// fcntl with F_GETFD returns -1 and sets errno to EBADF only when the number names no open
// descriptor, so this reports whether a holder has closed it without changing it.
bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

// TMPDIR is used when it is set and not empty, otherwise /tmp; mkdtemp replaces the six X's inside
// pattern's own buffer, so the returned string is the folder it made, and an empty string means it
// failed, which callers assert against.
std::string temporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/posix-tests.XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

} // namespace

// One pipe's read end is followed through move-construction, move-assignment and reset, and its
// write end through release, with fcntl checking after each step which numbers are still open.
TEST(UniqueFd, ClosesOnceWhenItGoesAndHandsOverOnMoveAndRelease) {
    int raw = -1;
    {
        auto pipe = posix::pipe2(O_CLOEXEC);
        ASSERT_TRUE(pipe.ok()) << pipe.error().describe();
        raw = pipe.value().readEnd.get();
        // The moved-from holder must test false and the new one must hold the same number;
        // otherwise two holders would close raw.
        posix::UniqueFd moved = std::move(pipe.value().readEnd);
        EXPECT_FALSE(pipe.value().readEnd);
        EXPECT_EQ(moved.get(), raw);
        EXPECT_TRUE(isOpen(raw));

        // release hands the number out and empties the holder without closing it, so from here the
        // test owns writeEnd and must close it itself.
        int writeEnd = pipe.value().writeEnd.release();
        EXPECT_FALSE(pipe.value().writeEnd);
        EXPECT_TRUE(isOpen(writeEnd)); // released: the holder did not close it
        ::close(writeEnd);

        // Move-assigning closes what the target held.
        auto other = posix::pipe2(O_CLOEXEC);
        ASSERT_TRUE(other.ok());
        int replaced = other.value().readEnd.get();
        // The target's old descriptor (replaced) is closed and raw is taken over; other's write
        // end stays with other and goes when the block ends.
        other.value().readEnd = std::move(moved);
        EXPECT_FALSE(isOpen(replaced));
        EXPECT_TRUE(isOpen(raw));
        // Resetting to the descriptor already held keeps it open.
        other.value().readEnd.reset(raw);
        EXPECT_TRUE(isOpen(raw));
    }
    // By now only other's read end holds raw, because pipe's holder and moved were both emptied by
    // moves, so leaving the block closes it once; the fcntl in isOpen is the last call to set
    // errno before the EBADF check.
    EXPECT_FALSE(isOpen(raw));
    EXPECT_EQ(errno, EBADF);
    // Any negative number makes a holder that tests false, as -5 shows.
    EXPECT_FALSE(posix::UniqueFd(-5));
}

// Each case makes a wrapper fail on purpose and keeps its Error: call is the name of the system
// call, not of the wrapper, as peerUserID reports getsockopt, and code is the errno it left.
TEST(PosixSystem, FailuresNameTheCallAndItsErrno) {
    struct Case {
        const char* what;
        posix::Error error;
        const char* call;
        int code;
    };
    // info and byte only give the failing calls somewhere to write; their contents are never
    // checked.
    struct stat info {};
    char byte = 0;
    const Case cases[] = {
        {"open of a missing file", posix::open("/nonexistent/posix-tests", O_RDONLY).error(), "open", ENOENT},
        {"stat of a missing file", posix::stat("/nonexistent/posix-tests", info).error(), "stat", ENOENT},
        {"read from a closed descriptor", posix::read(-1, &byte, 1).error(), "read", EBADF},
        {"rename of a missing file", posix::rename("/nonexistent/a", "/nonexistent/b").error(), "rename",
         ENOENT},
        {"peer of a descriptor that is no socket", posix::peerUserID(-1).error(), "getsockopt", EBADF},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.error.call, c.call) << c.what;
        EXPECT_EQ(c.error.code, c.code) << c.what;
    }
    // describe joins the call name and the errno's message with ": ".
    EXPECT_EQ(posix::open("/nonexistent/posix-tests", O_RDONLY).error().describe(),
              "open: No such file or directory");
}

TEST(PosixSystem, AFileWrittenClosedAndRenamedReadsBack) {
    std::string folder = temporaryFolder();
    ASSERT_FALSE(folder.empty());
    std::string pattern = folder + "/file.XXXXXX";
    // pattern is rewritten in place with the name mkostemp chose, which is why no X's remain and
    // why the same string is used for the rename later.
    auto file = posix::mkostemp(pattern, O_CLOEXEC);
    ASSERT_TRUE(file.ok()) << file.error().describe();
    EXPECT_EQ(pattern.find("XXXXXX"), std::string::npos);
    auto written = posix::write(file.value().get(), "hello", 5);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written.value(), 5u);
    EXPECT_TRUE(posix::fsync(file.value().get()).ok());
    // The wrapper's close empties the holder, so its destructor will not close the number again; a
    // second close on the empty holder then reports EBADF.
    EXPECT_TRUE(posix::close(file.value()).ok());
    EXPECT_FALSE(file.value());
    // Closing an empty holder is an error the caller sees, not a silent success.
    EXPECT_EQ(posix::close(file.value()).code(), EBADF);

    std::string final = folder + "/final";
    ASSERT_TRUE(posix::rename(pattern.c_str(), final.c_str()).ok());
    auto again = posix::open(final.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(again.ok());
    struct stat info {};
    ASSERT_TRUE(posix::fstat(again.value().get(), info).ok());
    // A size of 5 after the rename shows the bytes written through the first descriptor are in the
    // file now at the new name.
    EXPECT_EQ(info.st_size, 5);
    char text[8] = {};
    // Up to 8 bytes are asked for; got.value() is the count actually read, so the zero bytes left
    // in text are not part of the compared string.
    auto got = posix::read(again.value().get(), text, sizeof text);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(std::string(text, got.value()), "hello");

    EXPECT_TRUE(posix::unlink(final.c_str()).ok());
    // The second unlink failing with ENOENT shows the first removed the file; rmdir then needs the
    // folder to be empty, and its result is not checked.
    EXPECT_EQ(posix::unlink(final.c_str()).code(), ENOENT);
    ::rmdir(folder.c_str());
}

TEST(PosixSystem, ASocketPairKnowsItsPeerAndCarriesBytes) {
    int ends[2];
    // The raw pair is adopted by two holders straight away, so both ends are closed when the test
    // ends.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    posix::UniqueFd first(ends[0]);
    posix::UniqueFd second(ends[1]);
    auto peer = posix::peerUserID(first.get());
    ASSERT_TRUE(peer.ok()) << peer.error().describe();
    // Both ends belong to this process, so the peer's user id must be this process's effective
    // user id.
    EXPECT_EQ(peer.value(), static_cast<unsigned>(::geteuid()));
    auto pending = posix::socketError(first.get());
    ASSERT_TRUE(pending.ok());
    EXPECT_EQ(pending.value(), 0);

    // MSG_NOSIGNAL turns a send to a peer that has gone into an EPIPE error instead of a SIGPIPE
    // that would end the test run.
    ASSERT_TRUE(posix::send(first.get(), "ping", 4, MSG_NOSIGNAL).ok());
    char received[4] = {};
    auto got = posix::recv(second.get(), received, sizeof received, 0);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(std::string(received, got.value()), "ping");

    // Nothing waiting on a non-blocking read: EAGAIN comes back as the error, not as a retry forever.
    auto none = posix::recv(second.get(), received, sizeof received, MSG_DONTWAIT);
    // The data was already taken by the previous recv, so with MSG_DONTWAIT the call returns at
    // once with EAGAIN.
    EXPECT_EQ(none.code(), EAGAIN);
}
