// AEInterprocessTests.cpp - Apple events between two real processes: replies, addressing, errors, time-outs,
// bad bytes.
#include "SpawnedPeer.h"

#include "TempHome.h"

#include <AE/AE.h>
#include <Carbon/Processes.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFMessagePort.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

using aeipctest::SpawnedPeer;
namespace fs = std::filesystem;

namespace {

// Every test event built by makeEvent uses this class, so it cannot collide with the core event
// class used for replies and quit.
constexpr AEEventClass kTestClass = 'test';

// One home for the whole program: the process's own event port is made once, in the runtime folder
// of the moment, and must stay reachable for every test.
class SharedHome : public ::testing::Environment {
  public:
    // The home is made before the first test and removed after the last, so its runtime folder is
    // the same for all of them.
    void SetUp() override { home = std::make_unique<testsupport::TempHome>(); }
    void TearDown() override { home.reset(); }
    // Static, so PeerTest can reach it as SharedHome::home without holding the environment object.
    static inline std::unique_ptr<testsupport::TempHome> home;
};
// gtest takes ownership of the environment. The variable exists only to run the registration
// during static initialisation.
[[maybe_unused]] auto* const sharedHome = ::testing::AddGlobalTestEnvironment(new SharedHome);

std::string textParam(const AEDesc* event, AEKeyword key) {
    Size size = 0;
    if (AEGetParamPtr(event, key, typeUTF8Text, nullptr, nullptr, 0, &size) != noErr)
        return "<none>";
    std::string text(static_cast<size_t>(size), '\0');
    AEGetParamPtr(event, key, typeUTF8Text, nullptr, text.data(), size, nullptr);
    return text;
}

// Returns the handler's keyErrorNumber if the reply has one, and otherwise the lookup's own
// status. A reply with no error therefore yields errAEDescNotFound.
OSErr handlerError(const AEDesc* reply) {
    SInt16 error = 0;
    OSErr status = AEGetParamPtr(reply, keyErrorNumber, typeSInt16, nullptr, &error, sizeof error, nullptr);
    return status == noErr ? error : status;
}

// Builds an event of kTestClass aimed at any address form. The address descriptor is released on
// return. If an ASSERT fails, this void helper returns early and the event is left unbuilt.
void makeEvent(AEEventID eventID, DescType addressType, const void* address, Size size, AppleEvent* event) {
    AEDescOwner target;
    ASSERT_EQ(AECreateDesc(addressType, address, size, target.initializeInto()), noErr);
    ASSERT_EQ(AECreateAppleEvent(kTestClass, eventID, target.get(), kAutoGenerateReturnID, kAnyTransactionID,
                                 event),
              noErr);
}

// Addresses a process by pid, going through the serial number GetProcessForPID gives for it.
void makeEventTo(pid_t pid, AEEventID eventID, AppleEvent* event) {
    ProcessSerialNumber psn{};
    ASSERT_EQ(GetProcessForPID(pid, &psn), noErr);
    makeEvent(eventID, typeProcessSerialNumber, &psn, sizeof psn, event);
}

void putText(AppleEvent* event, AEKeyword key, const std::string& text) {
    ASSERT_EQ(AEPutParamPtr(event, key, typeUTF8Text, text.data(), static_cast<Size>(text.size())), noErr);
}

// Blocks until the reply arrives or the timeout runs out.
OSErr sendAndWait(const AppleEvent* event, AppleEvent* reply, SInt32 timeout = kAEDefaultTimeout) {
    return AESend(event, reply, kAEWaitReply, kAENormalPriority, timeout, nullptr, nullptr);
}

// The test peer as an application bundle with its own creator code, so it can be found by signature.
class PeerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets its own folder named after the test, so a peer bundle never mixes with
        // another test's.
        fs::path root =
            SharedHome::home->root() /
            ("peer-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::path macOS = root / "Peer.app/Contents/MacOS";
        fs::remove_all(root); // the home outlives a test: a repeated run finds the last run's peer
        fs::create_directories(macOS);
        // The peer binary is placed inside a bundle layout so that the bundle's Info.plist can
        // give it a creator code.
        fs::copy_file(AEPEER_PATH, macOS / "Peer");
        // Unique per test process, so peers of tests run side by side are not mistaken for each other.
        m_signature = 'Q' << 24 | ('a' + getpid() % 26) << 16 | ('a' + getpid() / 26 % 26) << 8 |
                      ('a' + getpid() / 676 % 26);
        // The four bytes of the signature, most significant first, spell the creator code. For
        // example, pid 1000 gives 1000 % 26 = 12 ('m'), 1000 / 26 % 26 = 12 ('m') and 1000 / 676 %
        // 26 = 1 ('b'), so the code is "Qmmb".
        std::string code{char(m_signature >> 24), char(m_signature >> 16), char(m_signature >> 8),
                         char(m_signature)};
        testsupport::writeFile(root / "Peer.app/Contents/Info.plist",
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                               "<key>CFBundleExecutable</key><string>Peer</string>"
                               "<key>CFBundlePackageType</key><string>APPL</string>"
                               "<key>CFBundleSignature</key><string>" +
                                   code + "</string></dict></plist>\n");
        // The peer's stderr goes to this file so that the tests can search its log.
        m_errorLog = (root / "stderr.log").string();
        m_peer =
            std::make_unique<SpawnedPeer>(std::vector<std::string>{(macOS / "Peer").string()}, m_errorLog);
        ASSERT_GT(m_peer->pid(), 0);
        // The peer's "ready" line has to be read before any event is sent, so sends do not race
        // its start-up.
        ASSERT_EQ(m_peer->readLine(), "ready");
    }

    SpawnedPeer& peer() { return *m_peer; }
    OSType signature() const { return m_signature; }
    // Reads the whole log again on every call, so it reflects everything written so far.
    std::string errorLog() const { return testsupport::readFile(m_errorLog); }

  private:
    std::unique_ptr<SpawnedPeer> m_peer;
    OSType m_signature = 0;
    std::string m_errorLog;
};

TEST_F(PeerTest, WaitReplyBringsBackTheHandlersParameters) {
    AEDescOwner event, reply;
    makeEventTo(peer().pid(), 'echo', event.get());
    putText(event.get(), keyDirectObject, "hello");
    SInt32 number = 42;
    ASSERT_EQ(AEPutParamPtr(event.get(), 'numb', typeSInt32, &number, sizeof number), noErr);
    // A two-item list checks that nested descriptors survive the round trip.
    AEDescOwner list;
    ASSERT_EQ(AECreateList(nullptr, 0, false, list.initializeInto()), noErr);
    // Index 0 appends, so the list ends up as "a", "b".
    ASSERT_EQ(AEPutPtr(list.get(), 0, typeUTF8Text, "a", 1), noErr);
    ASSERT_EQ(AEPutPtr(list.get(), 0, typeUTF8Text, "b", 1), noErr);
    ASSERT_EQ(AEPutParamDesc(event.get(), 'list', list.get()), noErr);

    ASSERT_EQ(sendAndWait(event.get(), reply.get()), noErr);
    ASSERT_EQ(reply.type(), typeAppleEvent);
    AEEventClass replyClass = 0;
    AEEventID replyID = 0;
    // The two return IDs start with different values, so an attribute that was never read cannot
    // pass the equality check.
    SInt32 sentReturnID = 0, replyReturnID = 1;
    AEGetAttributePtr(reply.get(), keyEventClassAttr, typeType, nullptr, &replyClass, sizeof replyClass,
                      nullptr);
    AEGetAttributePtr(reply.get(), keyEventIDAttr, typeType, nullptr, &replyID, sizeof replyID, nullptr);
    AEGetAttributePtr(event.get(), keyReturnIDAttr, typeSInt32, nullptr, &sentReturnID, sizeof sentReturnID,
                      nullptr);
    AEGetAttributePtr(reply.get(), keyReturnIDAttr, typeSInt32, nullptr, &replyReturnID, sizeof replyReturnID,
                      nullptr);
    // The reply must be a core-class answer event that carries the return ID of the request it
    // answers.
    EXPECT_EQ(replyClass, static_cast<AEEventClass>(kCoreEventClass));
    EXPECT_EQ(replyID, static_cast<AEEventID>(kAEAnswer));
    EXPECT_EQ(replyReturnID, sentReturnID);

    EXPECT_EQ(textParam(reply.get(), keyDirectObject), "hello");
    SInt32 echoed = 0;
    EXPECT_EQ(AEGetParamPtr(reply.get(), 'numb', typeSInt32, nullptr, &echoed, sizeof echoed, nullptr),
              noErr);
    EXPECT_EQ(echoed, 42);
    AEDescOwner echoedList;
    ASSERT_EQ(AEGetParamDesc(reply.get(), 'list', typeAEList, echoedList.initializeInto()), noErr);
    long count = 0;
    EXPECT_EQ(AECountItems(echoedList.get(), &count), noErr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(handlerError(reply.get()), errAEDescNotFound) << "a handler that succeeds puts no error";
}

TEST_F(PeerTest, ReachesThePeerByEveryAddressForm) {
    ProcessSerialNumber psn{};
    ASSERT_EQ(GetProcessForPID(peer().pid(), &psn), noErr);
    pid_t pid = peer().pid();
    OSType code = signature();
    // The same echo is sent three times, once by each address form, and each must come back with
    // its own text.
    struct Case {
        const char* name;
        DescType type;
        const void* data;
        Size size;
    } cases[] = {{"serial number", typeProcessSerialNumber, &psn, sizeof psn},
                 {"process ID", typeKernelProcessID, &pid, sizeof pid},
                 {"creator code", typeApplSignature, &code, sizeof code}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AEDescOwner event, reply;
        makeEvent('echo', c.type, c.data, c.size, event.get());
        putText(event.get(), keyDirectObject, c.name);
        ASSERT_EQ(sendAndWait(event.get(), reply.get()), noErr);
        EXPECT_EQ(textParam(reply.get(), keyDirectObject), c.name);
    }
}

TEST_F(PeerTest, NoReplyAndQueueReplyReturnWithoutAReplyAndTheEventIsHandled) {
    // Neither mode waits, so AESend returns as soon as the event is out.
    for (AESendMode mode : {AESendMode(kAENoReply), AESendMode(kAEQueueReply | kAENeverInteract)}) {
        AEDescOwner event;
        makeEventTo(peer().pid(), 'note', event.get());
        std::string text = "mode " + std::to_string(mode);
        putText(event.get(), keyDirectObject, text);
        // The reply starts out as an Apple event type with no data, so the checks below prove
        // AESend reset it to a null descriptor.
        AppleEvent reply{typeAppleEvent, nullptr};
        ASSERT_EQ(AESend(event.get(), &reply, mode, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr),
                  noErr);
        EXPECT_EQ(reply.descriptorType, typeNull);
        EXPECT_EQ(reply.dataHandle, nullptr);
        // The peer's output line shows the event was handled even though no reply came back.
        EXPECT_EQ(peer().readLine(), "note " + text);
    }
}

// The sockets this process holds open, by their inodes.
std::set<std::string> openSockets() {
    // Each fd symlink in /proc/self/fd reads "socket:[inode]" for a socket, so the set identifies
    // connections by inode. Entries that cannot be read are skipped.
    std::set<std::string> sockets;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        std::string target = fs::read_symlink(entry.path(), error).string();
        if (!error && target.rfind("socket:", 0) == 0)
            sockets.insert(target);
    }
    return sockets;
}

TEST_F(PeerTest, SendsToOnePeerGoOverOneConnection) {
    std::set<std::string> before = openSockets();
    std::set<std::string> afterFirst;
    for (int send = 1; send <= 3; ++send) {
        SCOPED_TRACE(send);
        AEDescOwner event, reply;
        makeEventTo(peer().pid(), 'echo', event.get());
        putText(event.get(), keyDirectObject, "send " + std::to_string(send));
        ASSERT_EQ(sendAndWait(event.get(), reply.get()), noErr);
        EXPECT_EQ(textParam(reply.get(), keyDirectObject), "send " + std::to_string(send));
        // The first send records the sockets it left open. The second and third sends must leave
        // that set unchanged.
        if (send == 1)
            afterFirst = openSockets();
        else
            EXPECT_EQ(openSockets(), afterFirst) << "a send connected anew";
    }
    // Counts the sockets that were new after the first send; exactly one new socket means one
    // connection.
    size_t connections = 0;
    for (const std::string& socket : afterFirst)
        connections += before.count(socket) == 0;
    EXPECT_EQ(connections, 1u) << "the connection of the first send is kept for the next";
}

TEST_F(PeerTest, HandlerErrorsAndUnhandledEventsArriveAsKeyErrorNumber) {
    struct Case {
        AEEventID eventID;
        SInt16 argument;
        OSErr expected;
    } cases[] = {{'errr', -1728, -1728}, {'errr', 1, 1}, {'none', 0, errAEEventNotHandled}};
    for (const Case& c : cases) {
        AEDescOwner event, reply;
        makeEventTo(peer().pid(), c.eventID, event.get());
        ASSERT_EQ(AEPutParamPtr(event.get(), keyDirectObject, typeSInt16, &c.argument, sizeof c.argument),
                  noErr);
        ASSERT_EQ(sendAndWait(event.get(), reply.get()), noErr) << "a handler's error is not a send error";
        EXPECT_EQ(handlerError(reply.get()), c.expected);
    }
}

TEST_F(PeerTest, APeerThatDoesNotAnswerInTimeGivesATimeOutAndIsServedAgainLater) {
    AEDescOwner waiting, reply;
    makeEventTo(peer().pid(), 'wait', waiting.get());
    // A timeout of 15 runs out before the 'wait' event is answered. The send reports errAETimeout
    // and the reply stays null.
    EXPECT_EQ(sendAndWait(waiting.get(), reply.get(), 15), errAETimeout);
    EXPECT_EQ(reply.type(), typeNull);

    peer().writeLine("released"); // the late reply goes nowhere
    AEDescOwner event, echo;
    // After the time-out, a new send to the same peer must still get its answer.
    makeEventTo(peer().pid(), 'echo', event.get());
    putText(event.get(), keyDirectObject, "after");
    ASSERT_EQ(sendAndWait(event.get(), echo.get()), noErr);
    EXPECT_EQ(textParam(echo.get(), keyDirectObject), "after");
}

TEST_F(PeerTest, AProcessThatHasQuitGivesASendError) {
    ProcessSerialNumber psn{};
    ASSERT_EQ(GetProcessForPID(peer().pid(), &psn), noErr);
    pid_t pid = peer().pid();
    OSType code = signature();
    {
        // Quit is addressed by creator code and sent without waiting, so the send does not race
        // the peer's exit.
        AEDescOwner target, quit, reply;
        ASSERT_EQ(AECreateDesc(typeApplSignature, &code, sizeof code, target.initializeInto()), noErr);
        ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, target.get(), kAutoGenerateReturnID,
                                     kAnyTransactionID, quit.initializeInto()),
                  noErr);
        ASSERT_EQ(AESend(quit.get(), reply.get(), kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr,
                         nullptr),
                  noErr);
    }
    // The peer must exit cleanly with status 0 before the dead addresses are tried.
    ASSERT_EQ(peer().waitForExit(), 0);

    struct Case {
        const char* name;
        DescType type;
        const void* data;
        Size size;
    } cases[] = {{"serial number", typeProcessSerialNumber, &psn, sizeof psn},
                 {"process ID", typeKernelProcessID, &pid, sizeof pid},
                 {"creator code", typeApplSignature, &code, sizeof code}};
    // The serial number, pid and code were captured while the peer was alive. Each form must now
    // fail with procNotFound and leave the reply null.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AEDescOwner event, reply;
        makeEvent('echo', c.type, c.data, c.size, event.get());
        EXPECT_EQ(sendAndWait(event.get(), reply.get()), procNotFound);
        EXPECT_EQ(reply.type(), typeNull);
    }
}

TEST_F(PeerTest, MalformedBytesAreDroppedAndTheNextEventIsServed) {
    // The port name is built from the peer's pid. Sending raw bytes through it bypasses AESend's
    // own encoding.
    auto name = adoptCF(CFStringCreateWithCString(
        nullptr, ("macplatform.AppleEvents." + std::to_string(peer().pid())).c_str(), kCFStringEncodingUTF8));
    auto port = adoptCF(CFMessagePortCreateRemote(nullptr, name.get()));
    ASSERT_TRUE(port);

    // A well-formed event cut short, and bytes that were never an event.
    AEDescOwner event;
    makeEventTo(peer().pid(), 'echo', event.get());
    // The event is flattened and then cut 3 bytes short, giving a well-formed start that does not
    // finish.
    std::vector<char> flat(static_cast<size_t>(AESizeOfFlattenedDesc(event.get())));
    ASSERT_EQ(AEFlattenDesc(event.get(), flat.data(), static_cast<Size>(flat.size()), nullptr), noErr);
    std::vector<std::vector<UInt8>> garbage = {std::vector<UInt8>(flat.begin(), flat.end() - 3),
                                               {'n', 'o', 't', ' ', 'a', 'n', ' ', 'e', 'v', 'e', 'n', 't'}};
    for (const auto& bytes : garbage) {
        auto data = adoptCF(CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size())));
        CFDataRef answer = nullptr;
        // The send and receive timeouts are 10 each. The request itself must go through, but the
        // peer sends no data back.
        ASSERT_EQ(
            CFMessagePortSendRequest(port.get(), 'aevt', data.get(), 10, 10, kCFRunLoopDefaultMode, &answer),
            kCFMessagePortSuccess);
        EXPECT_EQ(answer, nullptr);
        // The answer is released only if one arrived, which the expectation above rules out.
        if (answer)
            CFRelease(answer);
    }

    AEDescOwner reply;
    // The same event, now with a direct object, must still be answered after the bad payloads.
    putText(event.get(), keyDirectObject, "still served");
    ASSERT_EQ(sendAndWait(event.get(), reply.get()), noErr);
    EXPECT_EQ(textParam(reply.get(), keyDirectObject), "still served");
    std::string log = errorLog();
    // The peer logs the size of each payload it drops: flat.size() - 3 for the cut event and 12
    // for the text.
    EXPECT_NE(log.find("AppleEvents: dropped " + std::to_string(flat.size() - 3) + " bytes"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("AppleEvents: dropped 12 bytes"), std::string::npos) << log;
}

TEST(AESendTest, AProcessWithoutAppleEventsOrAnUnknownAddressIsRefused) {
    // cat runs but never opens an event port, so the connection to it is refused.
    SpawnedPeer cat({"/bin/cat"});
    ASSERT_GT(cat.pid(), 0);
    AEDescOwner event, reply;
    makeEventTo(cat.pid(), 'echo', event.get());
    EXPECT_EQ(sendAndWait(event.get(), reply.get()), connectionInvalid);

    AEDescOwner bundleAddressed;
    // Addressing by bundle ID gives errAEUnknownAddressType. So does a serial-number address only
    // 3 bytes long, too short to be a ProcessSerialNumber.
    makeEvent('echo', typeApplicationBundleID, "x", 1, bundleAddressed.get());
    EXPECT_EQ(sendAndWait(bundleAddressed.get(), reply.get()), errAEUnknownAddressType);
    AEDescOwner shortAddress;
    makeEvent('echo', typeProcessSerialNumber, "abc", 3, shortAddress.get());
    EXPECT_EQ(sendAndWait(shortAddress.get(), reply.get()), errAEUnknownAddressType);
    // A send mode of 0 picks none of the reply modes, so the send is refused as an unknown mode.
    EXPECT_EQ(AESend(event.get(), reply.get(), 0, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr),
              errAEUnknownSendMode);
    // Sending a descriptor that is not an Apple event is refused before any addressing.
    EXPECT_EQ(AESend(reply.get(), reply.get(), kAEWaitReply, kAENormalPriority, kAEDefaultTimeout, nullptr,
                     nullptr),
              errAENotAppleEvent);
}

// Shared by countPing and the run-loop-mode test, which resets it before use.
int pingsHandled = 0;
OSErr countPing(const AppleEvent*, AppleEvent*, SRefCon) {
    ++pingsHandled;
    return noErr;
}

// Handlers in this process, reached through sends to the process itself.
OSErr answerWithTag(const AppleEvent*, AppleEvent* reply, SRefCon refcon) {
    // The refcon given at installation is the tag string. It is copied into the reply without its
    // terminating null.
    const char* tag = static_cast<const char*>(refcon);
    return AEPutParamPtr(reply, keyDirectObject, typeUTF8Text, tag, static_cast<Size>(std::strlen(tag)));
}

// Sends an event to this same process through kCurrentProcess. Returns the handler's tag, the
// error number as text, or "<send failed>".
std::string tagAnswering(AEEventClass eventClass, AEEventID eventID) {
    ProcessSerialNumber self{0, kCurrentProcess};
    AEDescOwner target, event, reply;
    AECreateDesc(typeProcessSerialNumber, &self, sizeof self, target.initializeInto());
    AECreateAppleEvent(eventClass, eventID, target.get(), kAutoGenerateReturnID, kAnyTransactionID,
                       event.initializeInto());
    if (sendAndWait(event.get(), reply.get()) != noErr)
        return "<send failed>";
    OSErr error = handlerError(reply.get());
    return error == errAEDescNotFound ? textParam(reply.get(), keyDirectObject) : std::to_string(error);
}

TEST(AEHandlerTest, LookUpPrefersExactEntriesThenClassThenIDWildcards) {
    // Static arrays keep the refcon pointers valid for the whole run, and their addresses can be
    // compared directly.
    static char exact[] = "exact", anyID[] = "any ID", anyClass[] = "any class", anything[] = "anything",
                system[] = "system";
    ASSERT_EQ(AEInstallEventHandler('look', 'exac', answerWithTag, exact, false), noErr);
    ASSERT_EQ(AEInstallEventHandler('look', typeWildCard, answerWithTag, anyID, false), noErr);
    ASSERT_EQ(AEInstallEventHandler(typeWildCard, 'idon', answerWithTag, anyClass, false), noErr);
    ASSERT_EQ(AEInstallEventHandler('sysc', 'sysi', answerWithTag, system, true), noErr);

    // The exact entry wins, then a class with any ID, then any class with the same ID. A handler
    // installed as a system handler answers only through its own table.
    EXPECT_EQ(tagAnswering('look', 'exac'), "exact");
    EXPECT_EQ(tagAnswering('look', 'othr'), "any ID");
    EXPECT_EQ(tagAnswering('othr', 'idon'), "any class");
    EXPECT_EQ(tagAnswering('sysc', 'sysi'), "system");
    // Before the catch-all is installed, an unmatched class and ID are not handled; once it is
    // installed, it answers.
    EXPECT_EQ(tagAnswering('othr', 'othr'), std::to_string(errAEEventNotHandled));
    ASSERT_EQ(AEInstallEventHandler(typeWildCard, typeWildCard, answerWithTag, anything, false), noErr);
    EXPECT_EQ(tagAnswering('othr', 'othr'), "anything");

    AEEventHandlerUPP handler = nullptr;
    SRefCon refcon = nullptr;
    EXPECT_EQ(AEGetEventHandler('look', typeWildCard, &handler, &refcon, false), noErr);
    EXPECT_EQ(handler, &answerWithTag);
    EXPECT_EQ(refcon, anyID);
    EXPECT_EQ(AEGetEventHandler('sysc', 'sysi', &handler, &refcon, false), errAEHandlerNotFound)
        << "system handlers are kept apart";
    EXPECT_EQ(AERemoveEventHandler('look', 'exac', countPing, false), errAEHandlerNotFound)
        << "only the installed handler removes its entry";
    EXPECT_EQ(AERemoveEventHandler('look', 'exac', answerWithTag, false), noErr);
    // With the exact entry gone, the lookup falls back to the class entry with the wildcard ID.
    EXPECT_EQ(tagAnswering('look', 'exac'), "any ID");
    // Removing with a null handler succeeds for each remaining entry, whatever handler it holds.
    for (auto [eventClass, eventID] : {std::pair<AEEventClass, AEEventID>{'look', typeWildCard},
                                       {typeWildCard, 'idon'},
                                       {typeWildCard, typeWildCard}})
        EXPECT_EQ(AERemoveEventHandler(eventClass, eventID, nullptr, false), noErr);
    EXPECT_EQ(AERemoveEventHandler('sysc', 'sysi', nullptr, true), noErr);
    // A second removal of the same entry finds nothing.
    EXPECT_EQ(AERemoveEventHandler('sysc', 'sysi', nullptr, true), errAEHandlerNotFound);
    // Installing a null handler is refused with paramErr.
    EXPECT_EQ(AEInstallEventHandler('look', 'exac', nullptr, nullptr, false), paramErr);
}

TEST_F(PeerTest, EventsFromOtherProcessesWaitForTheDefaultRunLoopMode) {
    // The handler is installed before the peer sends its ping, so the ping has something to reach.
    ASSERT_EQ(AEInstallEventHandler(kTestClass, 'ping', countPing, nullptr, false), noErr);
    pingsHandled = 0;
    ProcessSerialNumber self{};
    // Both lookups must succeed. The pid lookup overwrites the first, and that serial number is
    // the one sent to the peer.
    ASSERT_EQ(GetCurrentProcess(&self), noErr);
    ASSERT_EQ(GetProcessForPID(getpid(), &self), noErr);
    AEDescOwner event, reply;
    // The 'send' event carries this process's serial number. The peer's send status comes back as
    // the reply's direct object.
    makeEventTo(peer().pid(), 'send', event.get());
    ASSERT_EQ(AEPutParamPtr(event.get(), keyDirectObject, typeProcessSerialNumber, &self, sizeof self),
              noErr);
    ASSERT_EQ(sendAndWait(event.get(), reply.get()), noErr);
    SInt32 peerStatus = -1;
    AEGetParamPtr(reply.get(), keyDirectObject, typeSInt32, nullptr, &peerStatus, sizeof peerStatus, nullptr);
    ASSERT_EQ(peerStatus, noErr) << "the ping has been handed over to this process";

    // Handed over, but not handled while the run loop tracks a menu.
    // (Accepting the connection and reading the event take a pass each.)
    for (int pass = 0; pass < 5; ++pass)
        CFRunLoopRunInMode(CFSTR("NSEventTrackingRunLoopMode"), 0, false);
    // After five passes in the menu-tracking mode, the ping has been delivered but is still
    // unhandled.
    EXPECT_EQ(pingsHandled, 0);
    // The default mode is then run one source at a time, for up to 100 turns, until the handler
    // has run once.
    for (int turn = 0; turn < 100 && pingsHandled == 0; ++turn)
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, true);
    EXPECT_EQ(pingsHandled, 1);
    // The handler is removed so that later tests in this process do not count pings.
    AERemoveEventHandler(kTestClass, 'ping', countPing, false);
}

} // namespace
