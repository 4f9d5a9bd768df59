// PerformServiceTests.cpp - a provider served on its own thread's run loop, reached by its menu title through
// the user's registry.
#include "appkit/ServicesRegistry.h"
#include "appkit/ServicesWire.h"
#include "carbon/ServicesRegistryFolder.h"

#include <AppKit/NSServices.h>

#include <CoreFoundation/CoreFoundation.h>

#include <TempHome.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Converts a CF string to UTF-8 for the recorded request lines, writing "<null>" for a missing
// string so that absent user data appears as a word in the expected list.
std::string utf8(CFStringRef string) {
    return string ? appkit::utf8String(string) : "<null>";
}

// Records each request; "fail" reports an error, any other message but "doIt" is not served.
class RecordingProvider : public NSServicesProvider {
  public:
    // Runs on the serving thread and records "message text userData" before deciding, so refused
    // and unknown messages are recorded too. Only "doIt" answers true; "fail" also hands back a
    // newly created error string through *error and answers false.
    bool performServiceMessage(CFStringRef message, NSPasteboard* pasteboard, CFStringRef userData,
                               CFStringRef* error) override {
        // The lock is needed because the serving thread appends to requests while the test thread
        // reads them through seen().
        std::lock_guard<std::mutex> lock(mutex);
        CFRetainPtr<CFStringRef> text = pasteboard->stringForType(NSStringPboardType);
        requests.push_back(utf8(message) + " " + utf8(text.get()) + " " + utf8(userData));
        if (CFEqual(message, CFSTR("fail"))) {
            *error = CFStringCreateCopy(nullptr, CFSTR("refused on purpose"));
            return false;
        }
        return CFEqual(message, CFSTR("doIt"));
    }
    // Returns a copy taken under the lock, so the test compares a snapshot rather than the live
    // vector.
    std::vector<std::string> seen() {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }

  private:
    std::mutex mutex;
    std::vector<std::string> requests;
};

// Serves the port from a thread of its own, as a provider process would from its main thread.
class ServingThread {
  public:
    // Blocks on the future until the new thread has tried to register, so registered() is settled
    // when the constructor returns. The lambda uses the local promise only up to set_value, which
    // happens before result.get() can return.
    ServingThread(NSServicesProvider* provider, CFStringRef portName) {
        std::promise<bool> registered;
        std::future<bool> result = registered.get_future();
        m_thread = std::thread([this, provider, portName, &registered] {
            registered.set_value(NSRegisterServicesProvider(provider, portName));
            // Runs the run loop in 0.05 s slices: requests on the port are served during each
            // slice, and the flag set by the destructor is noticed within about one slice.
            while (!m_stop)
                CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, false);
            // Unregistration happens on the serving thread itself, after its loop has stopped.
            NSUnregisterServicesProvider(portName);
        });
        m_registered = result.get();
    }
    // The serving thread exits at the end of its current slice, so join waits up to about 0.05 s
    // plus any request still being handled.
    ~ServingThread() {
        m_stop = true;
        m_thread.join();
    }
    bool registered() const { return m_registered; }

  private:
    // Atomic because the test thread writes it and the serving thread reads it.
    std::atomic<bool> m_stop{false};
    bool m_registered = false;
    std::thread m_thread;
};

// Three entries share ServicesTestPort and "Test/Nobody" names a port that nobody serves. Only
// "Test/Do It" carries NSUserData. "Test/Fail" gives its menu title as a plain string rather than
// a dictionary with "default", so both forms of title are read.
const char* const kServicesPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>org.keyvane.tests.ServicesProvider</string>
<key>CFBundleExecutable</key><string>Provider</string>
<key>NSServices</key><array>
  <dict><key>NSMenuItem</key><dict><key>default</key><string>Test/Do It</string></dict>
        <key>NSMessage</key><string>doIt</string><key>NSPortName</key><string>ServicesTestPort</string>
        <key>NSUserData</key><string>from the entry</string>
        <key>NSSendTypes</key><array><string>NSStringPboardType</string></array></dict>
  <dict><key>NSMenuItem</key><string>Test/Fail</string>
        <key>NSMessage</key><string>fail</string><key>NSPortName</key><string>ServicesTestPort</string></dict>
  <dict><key>NSMenuItem</key><dict><key>default</key><string>Test/Unknown</string></dict>
        <key>NSMessage</key><string>nope</string><key>NSPortName</key><string>ServicesTestPort</string></dict>
  <dict><key>NSMenuItem</key><dict><key>default</key><string>Test/Nobody</string></dict>
        <key>NSMessage</key><string>doIt</string><key>NSPortName</key><string>ServicesNobodyPort</string></dict>
</array></dict></plist>
)";

class PerformService : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::path bundlePath = home.root() / "Provider.app";
        // The program file is written as an empty file, per the comment below.
        testsupport::writeFile(bundlePath / "Contents/Info.plist", kServicesPlist);
        // A program file that cannot be run: the provider is known but cannot be started.
        testsupport::writeFile(bundlePath / "Contents/MacOS/Provider", "");
        CFRetainPtr<CFStringRef> path =
            adoptCF(CFStringCreateWithCString(nullptr, bundlePath.c_str(), kCFStringEncodingUTF8));
        CFRetainPtr<CFURLRef> url =
            adoptCF(CFURLCreateWithFileSystemPath(nullptr, path.get(), kCFURLPOSIXPathStyle, true));
        bundle = adoptCF(CFBundleCreate(nullptr, url.get()));
        ASSERT_TRUE(bundle);
        // Records the bundle's services in the user's registry; NSPerformService and findService
        // look titles up there.
        ASSERT_TRUE(appkit::recordBundleServices(bundle.get()));
        CFTypeRef types[] = {NSStringPboardType};
        CFRetainPtr<CFArrayRef> typeList = adoptCF(CFArrayCreate(nullptr, types, 1, &kCFTypeArrayCallBacks));
        // Types are declared before setString, so the string is set for a declared type.
        board->declareTypes(typeList.get(), nullptr);
        board->setString(CFSTR("the selection"), NSStringPboardType);
    }
    // The pasteboard has a unique name and is released here, so it does not outlive the test.
    void TearDown() override { board->releaseGlobally(); }

    testsupport::TempHome home;
    CFRetainPtr<CFBundleRef> bundle;
    NSRef<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
    // Each test's ServingThread is a local, so it stops and unregisters before this provider is
    // destroyed.
    RecordingProvider provider;
};

} // namespace

TEST_F(PerformService, TheProviderGetsThePasteboardAndTheEntrysUserData) {
    // The registry record is named after the bundle identifier from the Info.plist.
    EXPECT_TRUE(fs::is_regular_file(home.dataHome() /
                                    "macplatform/services/org.keyvane.tests.ServicesProvider.plist"));
    // Construction returns only after registration has been tried, so the requests below find the
    // port.
    ServingThread server(&provider, CFSTR("ServicesTestPort"));
    ASSERT_TRUE(server.registered());

    EXPECT_TRUE(NSPerformService(CFSTR("Test/Do It"), board.get()));
    EXPECT_FALSE(NSPerformService(CFSTR("Test/Fail"), board.get())) << "the provider reported an error";
    EXPECT_FALSE(NSPerformService(CFSTR("Test/Unknown"), board.get())) << "no such message";
    // Every request carries "the selection" set in SetUp. Entries without NSUserData reach the
    // provider with null user data, recorded as "<null>".
    std::vector<std::string> expected = {"doIt the selection from the entry", "fail the selection <null>",
                                         "nope the selection <null>"};
    EXPECT_EQ(provider.seen(), expected);
}

TEST_F(PerformService, UnknownTitlesAndUnreachableProvidersFail) {
    ServingThread server(&provider, CFSTR("ServicesTestPort"));
    // A title with no entry fails before any request is sent; the empty seen() below confirms that
    // none reached the provider.
    EXPECT_FALSE(NSPerformService(CFSTR("Test/Missing"), board.get()));
    EXPECT_FALSE(NSPerformService(CFSTR("test/do it"), board.get())) << "titles compare exactly";
    // Registered, but nobody serves its port and the bundle has no program to start.
    EXPECT_FALSE(NSPerformService(CFSTR("Test/Nobody"), board.get()));
    EXPECT_FALSE(NSPerformService(nullptr, board.get()));
    // None of these calls reached the provider, including "test/do it", which differs from a real
    // title only in case.
    EXPECT_TRUE(provider.seen().empty());
}

TEST_F(PerformService, AMalformedRequestIsDroppedAndTheNextOneServed) {
    ServingThread server(&provider, CFSTR("ServicesTestPort"));
    // Opens the port directly, bypassing NSPerformService, so that bytes which are no request can
    // be sent.
    CFRetainPtr<CFMessagePortRef> port =
        adoptCF(CFMessagePortCreateRemote(nullptr, CFSTR("ServicesTestPort")));
    ASSERT_TRUE(port);
    const UInt8 garbage[] = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'l', 'i', 's', 't'};
    CFRetainPtr<CFDataRef> data = adoptCF(CFDataCreate(nullptr, garbage, sizeof garbage));
    // Sends the bytes under the request message ID and under an unrelated ID 7; neither may get a
    // reply or stop the server.
    for (SInt32 messageID : {appkit::kServicesRequestMessage, SInt32(7)}) {
        CFDataRef reply = nullptr;
        EXPECT_EQ(
            CFMessagePortSendRequest(port.get(), messageID, data.get(), 5, 5, kCFRunLoopDefaultMode, &reply),
            kCFMessagePortSuccess);
        EXPECT_EQ(reply, nullptr) << "no reply to what cannot be read";
        if (reply)
            CFRelease(reply);
    }
    // A well-formed request still succeeds afterwards and is the only one recorded, so the
    // malformed messages never reached the provider.
    EXPECT_TRUE(NSPerformService(CFSTR("Test/Do It"), board.get()));
    EXPECT_EQ(provider.seen().size(), 1u);
}

TEST_F(PerformService, TheRegistryPassesOverBrokenRecordsAndForgetsBundlesWithoutServices) {
    fs::path folder = carbon::servicesRegistryFolder();
    // Writes two records that the lookup must pass over: one truncated plist, and one whose
    // NSServices is a string rather than an array.
    testsupport::writeFile(folder / "0-broken.plist", "<plist><dict><key>NSServices</key>");
    testsupport::writeFile(
        folder / "1-wrong.plist",
        "<plist version=\"1.0\"><dict><key>NSServices</key><string>x</string></dict></plist>");
    appkit::ServiceEntry entry;
    // The good record from SetUp is still found despite the broken ones.
    ASSERT_TRUE(appkit::findService(CFSTR("Test/Do It"), entry));
    EXPECT_EQ(utf8(entry.portName.get()), "ServicesTestPort");
    EXPECT_EQ(utf8(entry.message.get()), "doIt");
    // The plist has no timeout for this entry, so 30.0 is what findService fills in.
    EXPECT_EQ(entry.timeout, 30.0);
    EXPECT_NE(entry.executablePath.find("Provider.app/Contents/MacOS/Provider"), std::string::npos)
        << entry.executablePath;

    // A later version of the bundle (bundles are kept per folder for the process, so another folder)
    // that offers no services any more.
    fs::path later = home.root() / "Later/Provider.app";
    testsupport::writeFile(later / "Contents/Info.plist",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                           "<key>CFBundleIdentifier</key><string>org.keyvane.tests.ServicesProvider</string>"
                           "</dict></plist>\n");
    CFRetainPtr<CFStringRef> path =
        adoptCF(CFStringCreateWithCString(nullptr, later.c_str(), kCFStringEncodingUTF8));
    CFRetainPtr<CFURLRef> url =
        adoptCF(CFURLCreateWithFileSystemPath(nullptr, path.get(), kCFURLPOSIXPathStyle, true));
    CFRetainPtr<CFBundleRef> reread = adoptCF(CFBundleCreate(nullptr, url.get()));
    // A bundle with no NSServices is still recorded successfully, and its record replaces the old
    // one for the same identifier, so the title is gone.
    ASSERT_TRUE(appkit::recordBundleServices(reread.get()));
    EXPECT_FALSE(appkit::findService(CFSTR("Test/Do It"), entry));
}
