// MessagePortTests.cpp - message ports between real processes: replies, one-way sends, time-outs,
// name ownership, and a server that survives malformed, oversized, truncated and silent peers.
#include "RunLoopTestSupport.h"
#include "TempHome.h"
#include "runloop/PortFolder.h"
#include "runloop/PortFrame.h"

#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A name with spaces, "/" and "..", as the text-selection helper's names can have.
const char* const kOddName = "Quillpick for ../My App/x-1_77 ../../etc/passwd";

// The Create call returns an object the caller owns, and adoptCF takes that ownership without an
// extra retain, so it is released once when the holder goes.
CFRetainPtr<CFStringRef> cfString(const std::string& text) {
    return adoptCF(CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8));
}

CFRetainPtr<CFDataRef> cfData(const std::string& bytes) {
    return adoptCF(
        CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), CFIndex(bytes.size())));
}

// The bytes are copied by length rather than up to a zero byte, so binary replies such as the
// single byte 42 and the 3 MiB reply compare exactly.
std::string bytesOf(CFDataRef data) {
    return std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), size_t(CFDataGetLength(data)));
}

// The peer program in a child process, its standard error kept in a file.
class Peer {
  public:
    // The child points standard output at the pipe, appends standard error to the shared log, and
    // runs the peer program with the command and port name, exiting with 127 if exec fails. The
    // parent closes its copy of the write end before reading, so a child that dies without writing
    // gives end-of-file and an empty firstLine instead of a read that never returns. The one read
    // makes the test wait until the peer reports "ready" or "refused".
    Peer(const std::string& command, const std::string& name, const fs::path& errorLog) {
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            int err = open(errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(err, STDERR_FILENO);
            close(out[0]);
            execl(PORT_PEER_PATH, PORT_PEER_PATH, command.c_str(), name.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char buffer[64] = "";
        ssize_t got = read(out[0], buffer, sizeof buffer - 1); // the peer's first line, written at once
        m_firstLine = got > 0 ? std::string(buffer, size_t(got)) : std::string();
        close(out[0]);
    }
    // kill does nothing once m_pid has been reset by kill or wait, so after wait the destructor
    // sends no signal to a pid that may have been reused.
    ~Peer() { kill(SIGKILL); }

    const std::string& firstLine() const { return m_firstLine; }
    void kill(int signal) {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, signal);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    // This blocks until the peer exits by itself and returns the raw waitpid status, so 0 means a
    // normal exit with status 0.
    int wait() {
        int status = -1;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }

  private:
    pid_t m_pid = -1;
    std::string m_firstLine;
};

// A raw connection to a port, for sending what a well-behaved port would not.
int rawConnect(const std::string& name) {
    // The socket path comes from the same pathsFor and makeAddress as real ports, so the raw
    // connection reaches the server the peer is running; -1 means the name has no paths, no
    // address could be made, or connect failed.
    std::optional<runloop::ports::PortPaths> paths = runloop::ports::pathsFor(name);
    runloop::ports::SocketAddress address;
    if (!paths || !runloop::ports::makeAddress(paths->socket, address))
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The frame is encoded with no body, then bytes 16 to 19 are overwritten with length in host byte
// order, so the header can claim a body size, up to the oversized case, with no body after it.
std::string header(uint32_t magic, uint32_t flags, uint32_t length) {
    runloop::ports::FrameHeader frame;
    frame.magic = magic;
    frame.flags = flags;
    frame.msgid = 1;
    frame.sequence = 7;
    frame.length = length;
    std::vector<uint8_t> bytes =
        runloop::ports::encodeFrame({frame.magic, frame.flags, frame.msgid, frame.sequence, 0}, nullptr);
    std::memcpy(bytes.data() + 16, &length, 4);
    return std::string(bytes.begin(), bytes.end());
}

// True when the server closed the raw connection (waits generously, not timed).
bool closedByServer(int fd) {
    // This waits up to 20 seconds for the socket to become readable; recv returning 0 means an
    // orderly close, while data, an error or a timeout all count as not closed.
    pollfd entry = {fd, POLLIN, 0};
    if (poll(&entry, 1, 20000) <= 0)
        return false;
    char byte;
    return recv(fd, &byte, 1, 0) == 0;
}

class MessagePortTest : public ::testing::Test {
  protected:
    // TempHome gives each test its own root; the ports folder is under runtime/macplatform-ports
    // inside it, and every peer of a test appends its standard error to the same errorLog.
    testsupport::TempHome home;
    fs::path errorLog = home.root() / "peer-stderr.log";
};

TEST_F(MessagePortTest, RequestsRepliesAndOneWayMessagesBetweenProcesses) {
    Peer peer("serve", kOddName, errorLog);
    // "ready" is written only once the peer's port is set up, so the remote port can be created
    // straight after.
    ASSERT_EQ(peer.firstLine(), "ready\n");
    CFRetainPtr<CFMessagePortRef> remote =
        adoptCF(CFMessagePortCreateRemote(nullptr, cfString(kOddName).get()));
    ASSERT_TRUE(remote);
    EXPECT_TRUE(CFMessagePortIsRemote(remote.get()));
    EXPECT_TRUE(CFEqual(CFMessagePortGetName(remote.get()), cfString(kOddName).get()));

    CFDataRef reply = nullptr;
    // In this peer, msgid 1 echoes the data back behind "echo:", and a request without data comes
    // back as "echo:(none)".
    EXPECT_EQ(CFMessagePortSendRequest(remote.get(), 1, cfData("hello").get(), 10, 10, kCFRunLoopDefaultMode,
                                       &reply),
              kCFMessagePortSuccess);
    ASSERT_TRUE(reply);
    EXPECT_EQ(bytesOf(reply), "echo:hello");
    CFRelease(reply);

    reply = nullptr;
    EXPECT_EQ(CFMessagePortSendRequest(remote.get(), 1, nullptr, 10, 10, kCFRunLoopDefaultMode, &reply),
              kCFMessagePortSuccess);
    ASSERT_TRUE(reply);
    EXPECT_EQ(bytesOf(reply), "echo:(none)");
    CFRelease(reply);

    // One way, as the configuration application tells the agent to reload: no reply mode, no waiting.
    reply = reinterpret_cast<CFDataRef>(0x1);
    EXPECT_EQ(CFMessagePortSendRequest(remote.get(), 2, cfData("queued").get(), 0, 0, nullptr, &reply),
              kCFMessagePortSuccess);
    EXPECT_EQ(reply, reinterpret_cast<CFDataRef>(0x1)) << "untouched without a reply mode";
    reply = nullptr;
    // msgid 3 returns what msgid 2 stored, so getting "queued" back shows the one-way message
    // reached the server before this request.
    EXPECT_EQ(CFMessagePortSendRequest(remote.get(), 3, nullptr, 10, 10, kCFRunLoopDefaultMode, &reply),
              kCFMessagePortSuccess);
    ASSERT_TRUE(reply);
    EXPECT_EQ(bytesOf(reply), "queued");
    CFRelease(reply);

    reply = nullptr;
    // msgid 4 answers with 3 MiB of 'r' and the receive time-out is 30 seconds, so the reply has
    // to be put together from many socket reads.
    EXPECT_EQ(CFMessagePortSendRequest(remote.get(), 4, nullptr, 10, 30, kCFRunLoopDefaultMode, &reply),
              kCFMessagePortSuccess);
    ASSERT_TRUE(reply);
    EXPECT_EQ(bytesOf(reply), std::string(3 << 20, 'r'));
    CFRelease(reply);

    // A callout that answers nothing gives a successful send without data.
    reply = reinterpret_cast<CFDataRef>(0x1);
    EXPECT_EQ(CFMessagePortSendRequest(remote.get(), 50, nullptr, 10, 10, kCFRunLoopDefaultMode, &reply),
              kCFMessagePortSuccess);
    EXPECT_EQ(reply, nullptr);

    // The server ends; the remote port finds out on its next send.
    EXPECT_EQ(CFMessagePortSendRequest(remote.get(), 99, nullptr, 10, 0, nullptr, nullptr),
              kCFMessagePortSuccess);
    EXPECT_EQ(peer.wait(), 0);
    // The counter is static because a lambda without captures is the only kind that converts to
    // the function pointer the callback needs; it is reset so each run starts from zero.
    static int invalidations;
    invalidations = 0;
    CFMessagePortSetInvalidationCallBack(remote.get(), [](CFMessagePortRef, void*) { ++invalidations; });
    EXPECT_EQ(CFMessagePortSendRequest(remote.get(), 1, nullptr, 10, 10, kCFRunLoopDefaultMode, &reply),
              kCFMessagePortIsInvalid);
    EXPECT_FALSE(CFMessagePortIsValid(remote.get()));
    EXPECT_EQ(invalidations, 1);
    // Once the server has gone, nobody serves the name, so a new remote port for it cannot be
    // made.
    EXPECT_EQ(CFMessagePortCreateRemote(nullptr, cfString(kOddName).get()), nullptr);

    // Whatever the name held, every file stayed inside the private folder.
    fs::path folder = home.root() / "runtime/macplatform-ports";
    // The folder's mode must be exactly owner read, write and search.
    EXPECT_EQ((fs::status(folder).permissions() & fs::perms::all), fs::perms::owner_all);
    // Only regular files and sockets may be there, so no "/" or ".." in the name made a subfolder,
    // and "runtime/My App" not existing shows nothing escaped upward.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        EXPECT_TRUE(entry.is_regular_file() || entry.is_socket()) << entry.path();
    EXPECT_FALSE(fs::exists(home.root() / "runtime/My App"));
}

TEST_F(MessagePortTest, ReceiveAndSendTimeOutsAgainstAServerThatDoesNotRead) {
    // The "hold" peer keeps the port but does not read from it, so a request gets a receive
    // time-out after 0.1 s and leaves reply null.
    Peer peer("hold", "Busy Port", errorLog);
    ASSERT_EQ(peer.firstLine(), "ready\n");
    CFRetainPtr<CFMessagePortRef> remote =
        adoptCF(CFMessagePortCreateRemote(nullptr, cfString("Busy Port").get()));
    ASSERT_TRUE(remote);
    CFDataRef reply = nullptr;
    EXPECT_EQ(CFMessagePortSendRequest(remote.get(), 1, nullptr, 1, 0.1, kCFRunLoopDefaultMode, &reply),
              kCFMessagePortReceiveTimeout);
    EXPECT_EQ(reply, nullptr);

    // With zero time-outs a one-way send never blocks: once the socket is full it reports a send time-out.
    CFRetainPtr<CFDataRef> large = cfData(std::string(1 << 20, 'x'));
    SInt32 result = kCFMessagePortSuccess;
    for (int i = 0; i < 64 && result == kCFMessagePortSuccess; ++i)
        result = CFMessagePortSendRequest(remote.get(), 2, large.get(), 0, 0, nullptr, nullptr);
    EXPECT_EQ(result, kCFMessagePortSendTimeout);
    EXPECT_TRUE(CFMessagePortIsValid(remote.get()));
}

TEST_F(MessagePortTest, NameIsHeldWhileItsHolderLivesAndReclaimedAfterItDies) {
    const std::string name = "QuenwickKeyvaneAgent32Port";
    auto peer = std::make_unique<Peer>("hold", name, errorLog);
    ASSERT_EQ(peer->firstLine(), "ready\n");
    // When creating a local port fails because another process holds the name, shouldFree is set
    // to true.
    Boolean shouldFree = false;
    EXPECT_EQ(CFMessagePortCreateLocal(nullptr, cfString(name).get(), nullptr, nullptr, &shouldFree),
              nullptr);
    EXPECT_TRUE(shouldFree);
    // A second holder of the same name is turned away with "refused".
    Peer second("hold", name, errorLog);
    EXPECT_EQ(second.firstLine(), "refused\n");

    // A holder killed with SIGKILL gets no chance to tidy up, so creating a local port must work
    // even with its stale socket file still present.
    peer->kill(SIGKILL); // leaves its socket file behind
    CFRetainPtr<CFMessagePortRef> local =
        adoptCF(CFMessagePortCreateLocal(nullptr, cfString(name).get(), nullptr, nullptr, &shouldFree));
    ASSERT_TRUE(local);
    EXPECT_FALSE(shouldFree);
    EXPECT_FALSE(CFMessagePortIsRemote(local.get()));
    // The process's own port is what a second local port of the name gives.
    CFRetainPtr<CFMessagePortRef> again =
        adoptCF(CFMessagePortCreateLocal(nullptr, cfString(name).get(), nullptr, nullptr, nullptr));
    // Creating the same local name again in this process gives the same port object rather than a
    // new one.
    EXPECT_EQ(again.get(), local.get());
    Peer third("hold", name, errorLog);
    EXPECT_EQ(third.firstLine(), "refused\n");

    // A remote port to this process's own local port can be made; once the local port is
    // invalidated, neither a new remote port nor a run loop source can be made for it.
    CFRetainPtr<CFMessagePortRef> remote = adoptCF(CFMessagePortCreateRemote(nullptr, cfString(name).get()));
    EXPECT_TRUE(remote);
    CFMessagePortInvalidate(local.get());
    EXPECT_FALSE(CFMessagePortIsValid(local.get()));
    EXPECT_EQ(CFMessagePortCreateRemote(nullptr, cfString(name).get()), nullptr);
    EXPECT_EQ(CFMessagePortCreateRunLoopSource(nullptr, local.get(), 0), nullptr);
}

// The files in the ports folder, by name.
std::set<std::string> portFiles(const fs::path& folder) {
    // Only file names are kept, so the set can be compared directly with filesOfPort's names.
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Each port has a socket file and a lock file; a name without paths gives an empty set.
std::set<std::string> filesOfPort(const std::string& name) {
    std::optional<runloop::ports::PortPaths> paths = runloop::ports::pathsFor(name);
    if (!paths)
        return {};
    return {fs::path(paths->socket).filename().string(), fs::path(paths->lock).filename().string()};
}

// Programs that end without letting go of their ports leave socket and lock files behind; the next
// port made by anyone clears them and only them.
TEST_F(MessagePortTest, FilesOfHoldersThatDiedAreSweptAndLiveOnesKept) {
    fs::path folder = home.root() / "runtime/macplatform-ports";
    Peer live("hold", "Quillpick for Live-0_101", errorLog);
    ASSERT_EQ(live.firstLine(), "ready\n");
    const std::string deadNames[] = {"Quillpick for Killed-0_102", "Quillpick for Ended-0_103",
                                     "Quillpick for Orphan-0_104"};
    // All started before any ends: each new port sweeps what is dead at that moment.
    std::vector<std::unique_ptr<Peer>> dead;
    for (const std::string& name : deadNames) {
        dead.push_back(std::make_unique<Peer>("hold", name, errorLog));
        ASSERT_EQ(dead.back()->firstLine(), "ready\n");
    }
    // Three kinds of leftovers: killed without warning, ended by SIGTERM, and a socket whose lock
    // file is removed by hand.
    dead[0]->kill(SIGKILL);
    dead[1]->kill(SIGTERM);
    dead[2]->kill(SIGKILL);
    fs::remove(runloop::ports::pathsFor(deadNames[2])->lock); // a socket whose lock file is gone
    // notes.txt is in the folder but is not a port's file, so the sweep must leave it alone.
    testsupport::writeFile(folder / "notes.txt", "not a port's");
    std::set<std::string> before = portFiles(folder);
    // Checking the first two names' files before the sweep means their absence afterward shows
    // they were removed, not that they were never made; the third is skipped because its lock was
    // removed by hand.
    for (const std::string& name : {deadNames[0], deadNames[1]})
        for (const std::string& file : filesOfPort(name))
            ASSERT_TRUE(before.count(file)) << name << " left no " << file;

    CFRetainPtr<CFMessagePortRef> local = adoptCF(
        CFMessagePortCreateLocal(nullptr, CFSTR("Quillpick for New-0_105"), nullptr, nullptr, nullptr));
    ASSERT_TRUE(local);

    // After the sweep only notes.txt and the files of the live holder and of the new port may
    // remain, so the orphaned socket has to be gone too.
    std::set<std::string> expected = {"notes.txt"};
    for (const std::string& name :
         {std::string("Quillpick for Live-0_101"), std::string("Quillpick for New-0_105")})
        expected.merge(filesOfPort(name));
    EXPECT_EQ(portFiles(folder), expected);
    // The live holder still serves its name and still holds it.
    EXPECT_TRUE(adoptCF(CFMessagePortCreateRemote(nullptr, CFSTR("Quillpick for Live-0_101"))));
    Peer rival("hold", "Quillpick for Live-0_101", errorLog);
    EXPECT_EQ(rival.firstLine(), "refused\n");

    // A name swept away is free for a new holder.
    Peer reborn("hold", deadNames[0], errorLog);
    EXPECT_EQ(reborn.firstLine(), "ready\n");
}

TEST_F(MessagePortTest, BadPeersAreDroppedAndTheNextGoodRequestIsServed) {
    const std::string name = "Sturdy Port";
    Peer peer("serve", name, errorLog);
    ASSERT_EQ(peer.firstLine(), "ready\n");

    struct Case {
        const char* what;
        std::string bytes;
        bool hangUp;
        const char* logged;
    };
    // The truncated case claims 100 bytes of body but sends only 9 and then shuts the write side,
    // so the server reaches end-of-file partway through the body; the oversized case claims 16 MiB
    // plus one byte.
    const Case cases[] = {
        {"bad magic", header(0xDEADBEEF, 1, 0) + "rest", false, "bad magic"},
        {"oversized", header(runloop::ports::kFrameMagic, 1 | 8, (16u << 20) + 1), false, "oversized"},
        {"reply flags in a request", header(runloop::ports::kFrameMagic, 4, 0), false, "bad flags"},
        {"truncated", header(runloop::ports::kFrameMagic, 1 | 8, 100) + "only part", true,
         "truncated message"},
    };
    // Both stalled connections stay open through every case, so the server has to keep serving
    // other clients while these send nothing or only part of a header.
    int silent = rawConnect(name);     // connects and never sends
    int halfHeader = rawConnect(name); // begins a message and stalls
    ASSERT_GE(silent, 0);
    ASSERT_EQ(send(halfHeader, "KVMP", 4, MSG_NOSIGNAL), 4);
    for (const Case& bad : cases) {
        int fd = rawConnect(name);
        ASSERT_GE(fd, 0) << bad.what;
        ASSERT_EQ(send(fd, bad.bytes.data(), bad.bytes.size(), MSG_NOSIGNAL), ssize_t(bad.bytes.size()))
            << bad.what;
        if (bad.hangUp)
            shutdown(fd, SHUT_WR);
        // After each bad frame the server must close that connection, then still echo a fresh good
        // request and have written the case's reason to the shared log.
        EXPECT_TRUE(closedByServer(fd)) << bad.what;
        close(fd);

        CFRetainPtr<CFMessagePortRef> remote =
            adoptCF(CFMessagePortCreateRemote(nullptr, cfString(name).get()));
        ASSERT_TRUE(remote) << bad.what;
        CFDataRef reply = nullptr;
        EXPECT_EQ(CFMessagePortSendRequest(remote.get(), 1, cfData(bad.what).get(), 10, 10,
                                           kCFRunLoopDefaultMode, &reply),
                  kCFMessagePortSuccess)
            << bad.what;
        ASSERT_TRUE(reply) << bad.what;
        EXPECT_EQ(bytesOf(reply), std::string("echo:") + bad.what);
        CFRelease(reply);
        EXPECT_NE(testsupport::readFile(errorLog).find(bad.logged), std::string::npos) << bad.what;
    }
    close(silent);
    close(halfHeader);
}

TEST_F(MessagePortTest, LocalPortServesOnlyInItsSourcesModes) {
    const CFStringRef name = CFSTR("In-process Port");
    static int calls;
    calls = 0;
    CFMessagePortRef local = CFMessagePortCreateLocal(
        nullptr, name,
        [](CFMessagePortRef, SInt32 msgid, CFDataRef, void*) -> CFDataRef {
            ++calls;
            UInt8 byte = UInt8(msgid);
            return CFDataCreate(nullptr, &byte, 1);
        },
        nullptr, nullptr);
    ASSERT_TRUE(local);
    // The port's source is added only to the default mode, so the port is served only while the
    // loop runs in that mode.
    CFRunLoopSourceRef source = CFMessagePortCreateRunLoopSource(nullptr, local, 0);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopDefaultMode);
    CFRelease(source); // the run loop keeps it
    static int invalidations;
    invalidations = 0;
    CFMessagePortSetInvalidationCallBack(local, [](CFMessagePortRef, void*) { ++invalidations; });

    SInt32 result = 1;
    CFDataRef reply = nullptr;
    // The sender waits in SendRequest, with up to 30 seconds for the reply, until this thread's
    // loop serves the port; result and reply are read only after join.
    std::thread sender([&] {
        CFMessagePortRef remote = CFMessagePortCreateRemote(nullptr, name);
        result = CFMessagePortSendRequest(remote, 42, nullptr, 10, 30, kCFRunLoopDefaultMode, &reply);
        CFRelease(remote);
    });
    // While the loop tracks (another mode), the request waits in the socket.
    CFRunLoopSourceContext idleContext = {};
    // A mode with no sources makes CFRunLoopRunInMode return at once, so this empty source keeps
    // the tracking mode running for the full 0.2 seconds.
    CFRunLoopSourceRef idle = CFRunLoopSourceCreate(nullptr, 0, &idleContext);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), idle, CFSTR("NSEventTrackingRunLoopMode"));
    EXPECT_EQ(CFRunLoopRunInMode(CFSTR("NSEventTrackingRunLoopMode"), 0.2, true), kCFRunLoopRunTimedOut);
    EXPECT_EQ(calls, 0);
    CFRunLoopSourceInvalidate(idle);
    CFRelease(idle);
    // The loop is run one handled source at a time until the callout has run, then the sender is
    // joined for its result.
    while (calls == 0)
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30, true);
    sender.join();
    EXPECT_EQ(result, kCFMessagePortSuccess);
    ASSERT_TRUE(reply);
    EXPECT_EQ(bytesOf(reply), std::string(1, char(42)));
    CFRelease(reply);

    // A second invalidate must not call the invalidation callback again.
    CFMessagePortInvalidate(local);
    EXPECT_EQ(invalidations, 1);
    CFMessagePortInvalidate(local);
    EXPECT_EQ(invalidations, 1);
    CFRelease(local);
}

TEST_F(MessagePortTest, UnsafePortsFolderIsRefused) {
    fs::path folder = home.root() / "runtime/macplatform-ports";
    fs::create_directories(folder);
    // The folder is made readable and searchable by group and others, which is enough for port
    // creation to be refused.
    fs::permissions(folder,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    EXPECT_EQ(CFMessagePortCreateLocal(nullptr, CFSTR("Exposed"), nullptr, nullptr, nullptr), nullptr);
    fs::remove(folder);
    // With the folder replaced by a link, both local and remote ports of any name are refused.
    fs::create_directory_symlink(home.root(), folder); // a link to somewhere else
    EXPECT_EQ(CFMessagePortCreateLocal(nullptr, CFSTR("Exposed"), nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CFMessagePortCreateRemote(nullptr, CFSTR("Exposed")), nullptr);
}

// A hot key asks for the front application's port on every press; a port nobody serves is known from
// the folder, and the answer is given again while the folder has not changed. A server that comes,
// and one that goes, are seen at the next press.
TEST_F(MessagePortTest, APortServedOrEndedAfterALookupIsSeenAtTheNextPress) {
    // The process serves a port of its own, as the agent does: the folder exists and is watched.
    CFRetainPtr<CFMessagePortRef> own = adoptCF(
        CFMessagePortCreateLocal(nullptr, cfString("Own port of the test").get(), nullptr, nullptr, nullptr));
    // Having a port of its own means this process's ports folder exists and is watched, which the
    // cached lookups depend on.
    ASSERT_TRUE(own);
    const std::string name = "Quillpick for Late Editor-1_4242";
    // Each call is one press: a lookup made from the main loop, reporting whether a remote port
    // could be made.
    auto served = [&] {
        bool found = false;
        runlooptest::runFromTheLoop([&] {
            CFRetainPtr<CFMessagePortRef> remote =
                adoptCF(CFMessagePortCreateRemote(nullptr, cfString(name).get()));
            found = static_cast<bool>(remote);
        });
        return found;
    };
    EXPECT_FALSE(served());
    EXPECT_FALSE(served()); // from what the first press learnt

    Peer peer("serve", name, errorLog);
    ASSERT_EQ(peer.firstLine(), "ready\n");
    EXPECT_TRUE(served());

    CFRetainPtr<CFMessagePortRef> remote = adoptCF(CFMessagePortCreateRemote(nullptr, cfString(name).get()));
    ASSERT_TRUE(remote);
    // msgid 99 ends the server; it is sent one way with a send time-out of 5 seconds, and the peer
    // must then exit with status 0.
    EXPECT_EQ(CFMessagePortSendRequest(remote.get(), 99, nullptr, 5, 0, nullptr, nullptr),
              kCFMessagePortSuccess);
    EXPECT_EQ(peer.wait(), 0);
    // After the server ends, lookups from the loop stop finding it, and keep not finding it on the
    // next press.
    EXPECT_FALSE(served());
    EXPECT_FALSE(served());
}

TEST(MessagePortNames, FileStemsStayInsideTheFolderAndFitASocketAddress) {
    // The names cover empty, a bare slash, "..", an escape attempt, 500 characters, an ordinary
    // helper name and non-ASCII UTF-8 bytes.
    const std::string names[] = {"",
                                 "/",
                                 "..",
                                 "a/../../b",
                                 std::string(500, 'n'),
                                 "Quillpick for Text Edit-0_4242",
                                 "\xC3\xA9t\xC3\xA9 caf\xC3\xA9"};
    for (const std::string& name : names) {
        // Every stem must have no "/", must not start with "..", and must be at most 65 bytes
        // long.
        std::string stem = runloop::ports::fileStem(name);
        EXPECT_EQ(stem.find('/'), std::string::npos) << name;
        EXPECT_NE(stem.substr(0, 2), "..") << name;
        EXPECT_LE(stem.size(), 65u) << name;
    }
    EXPECT_NE(runloop::ports::fileStem("a b"), runloop::ports::fileStem("a_b")); // the hash tells them apart
}

} // namespace
