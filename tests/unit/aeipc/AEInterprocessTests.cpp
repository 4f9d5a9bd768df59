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
#include <string>
#include <vector>

using aeipctest::SpawnedPeer;
namespace fs = std::filesystem;

namespace {

constexpr AEEventClass kTestClass = 'test';

// One home for the whole program: the process's own event port is made once, in the runtime folder
// of the moment, and must stay reachable for every test.
class SharedHome : public ::testing::Environment {
  public:
    // Stored in the static member so that fixtures can reach it as SharedHome::home without
    // holding the environment object.
    void SetUp() override { home = std::make_unique<testsupport::TempHome>(); }
    void TearDown() override { home.reset(); }
    static inline std::unique_ptr<testsupport::TempHome> home;
};
// Google Test takes ownership of the environment and calls its SetUp once before the first test
// and TearDown once after the last, so the home outlives every PeerTest.
[[maybe_unused]] auto* const sharedHome = ::testing::AddGlobalTestEnvironment(new SharedHome);

// Disposes of its descriptor when it goes.
struct Desc {
    // Starts as a null descriptor, so disposing of one that no call ever filled is a no-op on an
    // empty descriptor.
    AEDesc desc{typeNull, nullptr};
    Desc() = default;
    // Copying is deleted because two owners would dispose of the same data handle; this also
    // suppresses the implicit move.
    Desc(const Desc&) = delete;
    ~Desc() { AEDisposeDesc(&desc); }
    // Taking the address yields the inner AEDesc, so `&event` can be passed straight to Apple
    // Event calls; code that needs the wrapper's own address must use std::addressof.
    AEDesc* operator&() { return &desc; }
};

std::string textParam(const AEDesc* event, AEKeyword key) {
    Size size = 0;
    if (AEGetParamPtr(event, key, typeUTF8Text, nullptr, nullptr, 0, &size) != noErr)
        return "<none>";
    std::string text(static_cast<size_t>(size), '\0');
    AEGetParamPtr(event, key, typeUTF8Text, nullptr, text.data(), size, nullptr);
    return text;
}

// A reply with no keyErrorNumber makes the lookup itself fail, so the lookup's status
// (errAEDescNotFound) is returned; tests read that value as "the handler succeeded".
OSErr handlerError(const AEDesc* reply) {
    SInt16 error = 0;
    OSErr status = AEGetParamPtr(reply, keyErrorNumber, typeSInt16, nullptr, &error, sizeof error, nullptr);
    return status == noErr ? error : status;
}

// ASSERT_ failures here return only from this helper, not from the calling test, which then goes
// on with an unfilled event.
void makeEvent(AEEventID eventID, DescType addressType, const void* address, Size size, AppleEvent* event) {
    Desc target;
    ASSERT_EQ(AECreateDesc(addressType, address, size, &target), noErr);
    ASSERT_EQ(AECreateAppleEvent(kTestClass, eventID, &target.desc, kAutoGenerateReturnID, kAnyTransactionID,
                                 event),
              noErr);
}

// Addresses the event by process serial number, converting the pid first; a pid with no process
// fails the assertion here.
void makeEventTo(pid_t pid, AEEventID eventID, AppleEvent* event) {
    ProcessSerialNumber psn{};
    ASSERT_EQ(GetProcessForPID(pid, &psn), noErr);
    makeEvent(eventID, typeProcessSerialNumber, &psn, sizeof psn, event);
}

void putText(AppleEvent* event, AEKeyword key, const std::string& text) {
    ASSERT_EQ(AEPutParamPtr(event, key, typeUTF8Text, text.data(), static_cast<Size>(text.size())), noErr);
}

// With kAEWaitReply the call blocks until the reply arrives or the timeout, in ticks, runs out.
OSErr sendAndWait(const AppleEvent* event, AppleEvent* reply, SInt32 timeout = kAEDefaultTimeout) {
    return AESend(event, reply, kAEWaitReply, kAENormalPriority, timeout, nullptr, nullptr);
}

// The test peer as an application bundle with its own creator code, so it can be found by signature.
class PeerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The bundle folder is named after the current test, so every test gets its own copy;
        // copy_file throws if the destination already exists.
        fs::path root =
            SharedHome::home->root() /
            ("peer-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::path macOS = root / "Peer.app/Contents/MacOS";
        fs::create_directories(macOS);
        fs::copy_file(AEPEER_PATH, macOS / "Peer");
        // Unique per test process, so peers of tests run side by side are not mistaken for each other.
        m_signature = 'Q' << 24 | ('a' + getpid() % 26) << 16 | ('a' + getpid() / 26 % 26) << 8 |
                      ('a' + getpid() / 676 % 26);
        // Unpacks the code from its high byte to its low byte into the four characters written
        // into CFBundleSignature.
        std::string code{char(m_signature >> 24), char(m_signature >> 16), char(m_signature >> 8),
                         char(m_signature)};
        testsupport::writeFile(root / "Peer.app/Contents/Info.plist",
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                               "<key>CFBundleExecutable</key><string>Peer</string>"
                               "<key>CFBundlePackageType</key><string>APPL</string>"
                               "<key>CFBundleSignature</key><string>" +
                                   code + "</string></dict></plist>\n");
        // The peer's standard error goes to this file, which errorLog() reads back for the checks
        // on dropped bytes.
        m_errorLog = (root / "stderr.log").string();
        m_peer =
            std::make_unique<SpawnedPeer>(std::vector<std::string>{(macOS / "Peer").string()}, m_errorLog);
        ASSERT_GT(m_peer->pid(), 0);
        // Waits for the peer's first output line, so that no event is sent before the peer is
        // ready to serve it.
        ASSERT_EQ(m_peer->readLine(), "ready");
    }

    SpawnedPeer& peer() { return *m_peer; }
    OSType signature() const { return m_signature; }
    std::string errorLog() const { return testsupport::readFile(m_errorLog); }

  private:
    std::unique_ptr<SpawnedPeer> m_peer;
    OSType m_signature = 0;
    std::string m_errorLog;
};

TEST_F(PeerTest, WaitReplyBringsBackTheHandlersParameters) {
    Desc event, reply;
    makeEventTo(peer().pid(), 'echo', &event);
    putText(&event, keyDirectObject, "hello");
    SInt32 number = 42;
    ASSERT_EQ(AEPutParamPtr(&event, 'numb', typeSInt32, &number, sizeof number), noErr);
    Desc list;
    ASSERT_EQ(AECreateList(nullptr, 0, false, &list), noErr);
    ASSERT_EQ(AEPutPtr(&list, 0, typeUTF8Text, "a", 1), noErr);
    ASSERT_EQ(AEPutPtr(&list, 0, typeUTF8Text, "b", 1), noErr);
    // The event carries three parameter kinds (text, SInt32 and a two-item list) so that each one
    // is checked to come back unchanged in the reply.
    ASSERT_EQ(AEPutParamDesc(&event, 'list', &list.desc), noErr);

    ASSERT_EQ(sendAndWait(&event.desc, &reply), noErr);
    ASSERT_EQ(reply.desc.descriptorType, typeAppleEvent);
    AEEventClass replyClass = 0;
    AEEventID replyID = 0;
    // The reply's return ID starts at a different value from the sent one, so a reply that lacks
    // the attribute fails the comparison below.
    SInt32 sentReturnID = 0, replyReturnID = 1;
    AEGetAttributePtr(&reply.desc, keyEventClassAttr, typeType, nullptr, &replyClass, sizeof replyClass,
                      nullptr);
    AEGetAttributePtr(&reply.desc, keyEventIDAttr, typeType, nullptr, &replyID, sizeof replyID, nullptr);
    AEGetAttributePtr(&event.desc, keyReturnIDAttr, typeSInt32, nullptr, &sentReturnID, sizeof sentReturnID,
                      nullptr);
    AEGetAttributePtr(&reply.desc, keyReturnIDAttr, typeSInt32, nullptr, &replyReturnID, sizeof replyReturnID,
                      nullptr);
    EXPECT_EQ(replyClass, static_cast<AEEventClass>(kCoreEventClass));
    EXPECT_EQ(replyID, static_cast<AEEventID>(kAEAnswer));
    EXPECT_EQ(replyReturnID, sentReturnID);

    EXPECT_EQ(textParam(&reply.desc, keyDirectObject), "hello");
    SInt32 echoed = 0;
    EXPECT_EQ(AEGetParamPtr(&reply.desc, 'numb', typeSInt32, nullptr, &echoed, sizeof echoed, nullptr),
              noErr);
    EXPECT_EQ(echoed, 42);
    Desc echoedList;
    ASSERT_EQ(AEGetParamDesc(&reply.desc, 'list', typeAEList, &echoedList), noErr);
    long count = 0;
    EXPECT_EQ(AECountItems(&echoedList.desc, &count), noErr);
    EXPECT_EQ(count, 2);
    // handlerError gives errAEDescNotFound here because the reply carries no keyErrorNumber at
    // all.
    EXPECT_EQ(handlerError(&reply.desc), errAEDescNotFound) << "a handler that succeeds puts no error";
}

TEST_F(PeerTest, ReachesThePeerByEveryAddressForm) {
    ProcessSerialNumber psn{};
    ASSERT_EQ(GetProcessForPID(peer().pid(), &psn), noErr);
    pid_t pid = peer().pid();
    OSType code = signature();
    // Each case builds its target descriptor from raw bytes of the given type and size; the three
    // addresses all name the same running peer.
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
        Desc event, reply;
        makeEvent('echo', c.type, c.data, c.size, &event);
        putText(&event, keyDirectObject, c.name);
        ASSERT_EQ(sendAndWait(&event.desc, &reply), noErr);
        EXPECT_EQ(textParam(&reply.desc, keyDirectObject), c.name);
    }
}

TEST_F(PeerTest, NoReplyAndQueueReplyReturnWithoutAReplyAndTheEventIsHandled) {
    // Neither mode waits, so the reply stays null; std::to_string prints the numeric mode, making
    // each event's text distinct.
    for (AESendMode mode : {AESendMode(kAENoReply), AESendMode(kAEQueueReply | kAENeverInteract)}) {
        Desc event;
        makeEventTo(peer().pid(), 'note', &event);
        std::string text = "mode " + std::to_string(mode);
        putText(&event, keyDirectObject, text);
        AppleEvent reply{typeAppleEvent, nullptr};
        ASSERT_EQ(AESend(&event.desc, &reply, mode, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr),
                  noErr);
        EXPECT_EQ(reply.descriptorType, typeNull);
        EXPECT_EQ(reply.dataHandle, nullptr);
        // The peer's output line is the only evidence that it handled an event for which no reply
        // comes back.
        EXPECT_EQ(peer().readLine(), "note " + text);
    }
}

TEST_F(PeerTest, HandlerErrorsAndUnhandledEventsArriveAsKeyErrorNumber) {
    struct Case {
        AEEventID eventID;
        SInt16 argument;
        OSErr expected;
    } cases[] = {{'errr', -1728, -1728}, {'errr', 1, 1}, {'none', 0, errAEEventNotHandled}};
    for (const Case& c : cases) {
        Desc event, reply;
        makeEventTo(peer().pid(), c.eventID, &event);
        ASSERT_EQ(AEPutParamPtr(&event, keyDirectObject, typeSInt16, &c.argument, sizeof c.argument), noErr);
        // AESend itself succeeds; the handler's failure travels only inside the reply.
        ASSERT_EQ(sendAndWait(&event.desc, &reply), noErr) << "a handler's error is not a send error";
        EXPECT_EQ(handlerError(&reply.desc), c.expected);
    }
}

TEST_F(PeerTest, APeerThatDoesNotAnswerInTimeGivesATimeOutAndIsServedAgainLater) {
    Desc waiting, reply;
    makeEventTo(peer().pid(), 'wait', &waiting);
    // 15 ticks is a quarter of a second; the timed-out send leaves the reply null.
    EXPECT_EQ(sendAndWait(&waiting.desc, &reply, 15), errAETimeout);
    EXPECT_EQ(reply.desc.descriptorType, typeNull);

    // Only after the peer is released is a new echo sent, which shows that the peer, still waiting
    // earlier, serves events again.
    peer().writeLine("released"); // the late reply goes nowhere
    Desc event, echo;
    makeEventTo(peer().pid(), 'echo', &event);
    putText(&event, keyDirectObject, "after");
    ASSERT_EQ(sendAndWait(&event.desc, &echo), noErr);
    EXPECT_EQ(textParam(&echo.desc, keyDirectObject), "after");
}

TEST_F(PeerTest, AProcessThatHasQuitGivesASendError) {
    // The serial number, pid and signature are captured while the peer is alive, so that the same
    // addresses can be tried after it has quit.
    ProcessSerialNumber psn{};
    ASSERT_EQ(GetProcessForPID(peer().pid(), &psn), noErr);
    pid_t pid = peer().pid();
    OSType code = signature();
    {
        Desc target, quit, reply;
        ASSERT_EQ(AECreateDesc(typeApplSignature, &code, sizeof code, &target), noErr);
        ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &target.desc, kAutoGenerateReturnID,
                                     kAnyTransactionID, &quit),
                  noErr);
        // The quit event is addressed by creator code and sent without waiting, and the
        // descriptors are disposed of at the end of the block before the exit is awaited.
        ASSERT_EQ(
            AESend(&quit.desc, &reply, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr),
            noErr);
    }
    // Exit status 0 shows the peer quit normally in answer to the event rather than being killed.
    ASSERT_EQ(peer().waitForExit(), 0);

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
        Desc event, reply;
        makeEvent('echo', c.type, c.data, c.size, &event);
        // Every address form of the quit process gives procNotFound, and no reply is left behind.
        EXPECT_EQ(sendAndWait(&event.desc, &reply), procNotFound);
        EXPECT_EQ(reply.desc.descriptorType, typeNull);
    }
}

TEST_F(PeerTest, MalformedBytesAreDroppedAndTheNextEventIsServed) {
    // Opens the peer's message port directly by its name, bypassing AESend, so that raw bytes can
    // be delivered.
    auto name = adoptCF(CFStringCreateWithCString(
        nullptr, ("macplatform.AppleEvents." + std::to_string(peer().pid())).c_str(), kCFStringEncodingUTF8));
    auto port = adoptCF(CFMessagePortCreateRemote(nullptr, name.get()));
    ASSERT_TRUE(port);

    // A well-formed event cut short, and bytes that were never an event.
    Desc event;
    makeEventTo(peer().pid(), 'echo', &event);
    // Flattens the event without a direct object; dropping its last 3 bytes gives a truncated but
    // otherwise valid prefix.
    std::vector<char> flat(static_cast<size_t>(AESizeOfFlattenedDesc(&event.desc)));
    ASSERT_EQ(AEFlattenDesc(&event.desc, flat.data(), static_cast<Size>(flat.size()), nullptr), noErr);
    std::vector<std::vector<UInt8>> garbage = {std::vector<UInt8>(flat.begin(), flat.end() - 3),
                                               {'n', 'o', 't', ' ', 'a', 'n', ' ', 'e', 'v', 'e', 'n', 't'}};
    for (const auto& bytes : garbage) {
        auto data = adoptCF(CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size())));
        CFDataRef answer = nullptr;
        // Send and receive timeouts are 10 seconds each; asking for an answer makes the call wait
        // until the peer has processed the bytes.
        ASSERT_EQ(
            CFMessagePortSendRequest(port.get(), 'aevt', data.get(), 10, 10, kCFRunLoopDefaultMode, &answer),
            kCFMessagePortSuccess);
        // The peer answers malformed data with no reply data; any answer returned is released so
        // it does not leak.
        EXPECT_EQ(answer, nullptr);
        if (answer)
            CFRelease(answer);
    }

    Desc reply;
    // The same event is reused after its flattened copy was sent, now with text added, to show
    // that the peer still serves a normal send.
    putText(&event, keyDirectObject, "still served");
    ASSERT_EQ(sendAndWait(&event.desc, &reply), noErr);
    EXPECT_EQ(textParam(&reply.desc, keyDirectObject), "still served");
    std::string log = errorLog();
    // The log should show one drop per garbage message, with the byte count: the flattened size
    // minus 3, and 12 for the 12-character text.
    EXPECT_NE(log.find("AppleEvents: dropped " + std::to_string(flat.size() - 3) + " bytes"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("AppleEvents: dropped 12 bytes"), std::string::npos) << log;
}

TEST(AESendTest, AProcessWithoutAppleEventsOrAnUnknownAddressIsRefused) {
    // cat has no Apple Event port, so addressing it by serial number reaches a process but gives
    // connectionInvalid.
    SpawnedPeer cat({"/bin/cat"});
    ASSERT_GT(cat.pid(), 0);
    Desc event, reply;
    makeEventTo(cat.pid(), 'echo', &event);
    EXPECT_EQ(sendAndWait(&event.desc, &reply), connectionInvalid);

    Desc bundleAddressed;
    // Bundle-ID addressing is refused as an unknown address type, and so is a serial number only 3
    // bytes long.
    makeEvent('echo', typeApplicationBundleID, "x", 1, &bundleAddressed);
    EXPECT_EQ(sendAndWait(&bundleAddressed.desc, &reply), errAEUnknownAddressType);
    Desc shortAddress;
    makeEvent('echo', typeProcessSerialNumber, "abc", 3, &shortAddress);
    EXPECT_EQ(sendAndWait(&shortAddress.desc, &reply), errAEUnknownAddressType);
    // A send mode of 0 sets none of the reply-mode bits and is refused as an unknown send mode.
    EXPECT_EQ(AESend(&event.desc, &reply, 0, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr),
              errAEUnknownSendMode);
    // The reply descriptor, which after these failed sends is not an Apple event, is refused as
    // the event to send.
    EXPECT_EQ(
        AESend(&reply.desc, &reply, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr),
        errAENotAppleEvent);
}

// A global count, so that the test can see whether dispatch ran the handler, independently of any
// reply.
int pingsHandled = 0;
OSErr countPing(const AppleEvent*, AppleEvent*, SRefCon) {
    ++pingsHandled;
    return noErr;
}

// Handlers in this process, reached through sends to the process itself.
OSErr answerWithTag(const AppleEvent*, AppleEvent* reply, SRefCon refcon) {
    // The refcon given at install time is a NUL-terminated tag, and it is echoed back as the
    // reply's direct object.
    const char* tag = static_cast<const char*>(refcon);
    return AEPutParamPtr(reply, keyDirectObject, typeUTF8Text, tag, static_cast<Size>(std::strlen(tag)));
}

std::string tagAnswering(AEEventClass eventClass, AEEventID eventID) {
    // kCurrentProcess addresses this very process, so the send goes through this process's own
    // handler tables.
    ProcessSerialNumber self{0, kCurrentProcess};
    Desc target, event, reply;
    AECreateDesc(typeProcessSerialNumber, &self, sizeof self, &target);
    AECreateAppleEvent(eventClass, eventID, &target.desc, kAutoGenerateReturnID, kAnyTransactionID, &event);
    if (sendAndWait(&event.desc, &reply) != noErr)
        return "<send failed>";
    OSErr error = handlerError(&reply.desc);
    // Returns the tag for a handler that succeeded, the error number as text when dispatch or the
    // handler failed, and "<send failed>" when the send itself failed; the setup calls above are
    // not checked.
    return error == errAEDescNotFound ? textParam(&reply.desc, keyDirectObject) : std::to_string(error);
}

TEST(AEHandlerTest, LookUpPrefersExactEntriesThenClassThenIDWildcards) {
    // The tags are static so that the refcon pointers stay valid for as long as the handlers
    // remain installed.
    static char exact[] = "exact", anyID[] = "any ID", anyClass[] = "any class", anything[] = "anything",
                system[] = "system";
    ASSERT_EQ(AEInstallEventHandler('look', 'exac', answerWithTag, exact, false), noErr);
    ASSERT_EQ(AEInstallEventHandler('look', typeWildCard, answerWithTag, anyID, false), noErr);
    ASSERT_EQ(AEInstallEventHandler(typeWildCard, 'idon', answerWithTag, anyClass, false), noErr);
    // Installed in the system table, the pair is still found by dispatch, as the next checks show.
    ASSERT_EQ(AEInstallEventHandler('sysc', 'sysi', answerWithTag, system, true), noErr);

    EXPECT_EQ(tagAnswering('look', 'exac'), "exact");
    EXPECT_EQ(tagAnswering('look', 'othr'), "any ID");
    EXPECT_EQ(tagAnswering('othr', 'idon'), "any class");
    EXPECT_EQ(tagAnswering('sysc', 'sysi'), "system");
    // With no all-wildcard entry yet, an event that matches nothing is not handled; installing one
    // then catches it.
    EXPECT_EQ(tagAnswering('othr', 'othr'), std::to_string(errAEEventNotHandled));
    ASSERT_EQ(AEInstallEventHandler(typeWildCard, typeWildCard, answerWithTag, anything, false), noErr);
    EXPECT_EQ(tagAnswering('othr', 'othr'), "anything");

    AEEventHandlerUPP handler = nullptr;
    SRefCon refcon = nullptr;
    // Lookup with a wildcard ID returns that exact entry's handler and refcon, not a
    // dispatch-style match.
    EXPECT_EQ(AEGetEventHandler('look', typeWildCard, &handler, &refcon, false), noErr);
    EXPECT_EQ(handler, &answerWithTag);
    EXPECT_EQ(refcon, anyID);
    EXPECT_EQ(AEGetEventHandler('sysc', 'sysi', &handler, &refcon, false), errAEHandlerNotFound)
        << "system handlers are kept apart";
    EXPECT_EQ(AERemoveEventHandler('look', 'exac', countPing, false), errAEHandlerNotFound)
        << "only the installed handler removes its entry";
    EXPECT_EQ(AERemoveEventHandler('look', 'exac', answerWithTag, false), noErr);
    EXPECT_EQ(tagAnswering('look', 'exac'), "any ID");
    for (auto [eventClass, eventID] : {std::pair<AEEventClass, AEEventID>{'look', typeWildCard},
                                       {typeWildCard, 'idon'},
                                       {typeWildCard, typeWildCard}})
        EXPECT_EQ(AERemoveEventHandler(eventClass, eventID, nullptr, false), noErr);
    EXPECT_EQ(AERemoveEventHandler('sysc', 'sysi', nullptr, true), noErr);
    // A second removal of the same system entry fails, since the first removal deleted it.
    EXPECT_EQ(AERemoveEventHandler('sysc', 'sysi', nullptr, true), errAEHandlerNotFound);
    // Installing a null handler is rejected with paramErr.
    EXPECT_EQ(AEInstallEventHandler('look', 'exac', nullptr, nullptr, false), paramErr);
}

TEST_F(PeerTest, EventsFromOtherProcessesWaitForTheDefaultRunLoopMode) {
    ASSERT_EQ(AEInstallEventHandler(kTestClass, 'ping', countPing, nullptr, false), noErr);
    // Reset after installing, so that only pings from this test are counted.
    pingsHandled = 0;
    ProcessSerialNumber self{};
    ASSERT_EQ(GetCurrentProcess(&self), noErr);
    ASSERT_EQ(GetProcessForPID(getpid(), &self), noErr);
    Desc event, reply;
    makeEventTo(peer().pid(), 'send', &event);
    // The peer is told this process's serial number and is asked, by the 'send' event, to send a
    // ping to it.
    ASSERT_EQ(AEPutParamPtr(&event, keyDirectObject, typeProcessSerialNumber, &self, sizeof self), noErr);
    ASSERT_EQ(sendAndWait(&event.desc, &reply), noErr);
    SInt32 peerStatus = -1;
    AEGetParamPtr(&reply.desc, keyDirectObject, typeSInt32, nullptr, &peerStatus, sizeof peerStatus, nullptr);
    // The peer reports the status of its own send in the reply's direct object; -1 remains if the
    // parameter is absent.
    ASSERT_EQ(peerStatus, noErr) << "the ping has been handed over to this process";

    // Handed over, but not handled while the run loop tracks a menu.
    // (Accepting the connection and reading the event take a pass each.)
    for (int pass = 0; pass < 5; ++pass)
        CFRunLoopRunInMode(CFSTR("NSEventTrackingRunLoopMode"), 0, false);
    EXPECT_EQ(pingsHandled, 0);
    // Each turn runs the default mode for up to one second and returns after the first source is
    // handled, stopping as soon as the ping has been counted.
    for (int turn = 0; turn < 100 && pingsHandled == 0; ++turn)
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0, true);
    EXPECT_EQ(pingsHandled, 1);
    // Removed so that later tests in this process see no 'ping' handler.
    AERemoveEventHandler(kTestClass, 'ping', countPing, false);
}

} // namespace
