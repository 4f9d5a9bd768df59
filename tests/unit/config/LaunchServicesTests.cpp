// LaunchServicesTests.cpp - LSOpenCFURLRef: refusals, detached single launches, documents opened.
#include "StatusTestSupport.h"

#include <CoreFoundation/CFString.h>
#include <LaunchServices/LaunchServices.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace statustest;
namespace fs = std::filesystem;

namespace {

// Every probe writes to the log file set here. LAUNCH_PROBE_STAY defaults to "0", so a probe exits
// after logging. Programs listed in started are killed in TearDown, so a probe that stays running
// does not outlive its test.
class LaunchServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The log lives under the temporary root, so its absence shows that no probe ran in this
        // test.
        log = home.root() / "probe.log";
        setenv("LAUNCH_PROBE_LOG", log.c_str(), 1);
        setenv("LAUNCH_PROBE_STAY", "0", 1);
    }
    void TearDown() override {
        for (const fs::path& program : started)
            killProcessesRunning(program);
        unsetenv("LAUNCH_PROBE_STAY");
    }

    testsupport::TempHome home;
    fs::path log;
    std::vector<fs::path> started;
};

} // namespace

TEST_F(LaunchServicesTest, RefusesWhatItCannotOpen) {
    fs::path noProgram = makeProbeApplication(home.root(), "Empty", "", true);
    CFRetainPtr<CFURLRef> web =
        adoptCF(CFURLCreateWithString(nullptr, CFSTR("http://example.org/x.app"), nullptr));
    struct Case {
        const char* what;
        CFURLRef url;
        OSStatus expected;
    };
    CFRetainPtr<CFURLRef> missing = fileURL(home.root() / "Nowhere.app", true);
    CFRetainPtr<CFURLRef> empty = fileURL(noProgram, true);
    const Case cases[] = {
        {"no URL", nullptr, paramErr},
        {"not a file URL", web.get(), paramErr},
        {"nothing at the path", missing.get(), fnfErr},
        {"an application without its program", empty.get(), kLSNoExecutableErr},
    };
    for (const Case& c : cases) {
        // A non-null value, so the nullptr check below proves the call clears the output on
        // failure.
        CFURLRef launched = reinterpret_cast<CFURLRef>(1);
        EXPECT_EQ(LSOpenCFURLRef(c.url, &launched), c.expected) << c.what;
        EXPECT_EQ(launched, nullptr) << c.what;
    }
    // No refusal started any program.
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(LaunchServicesTest, AnApplicationStartsDetachedInASessionOfItsOwn) {
    fs::path app = makeProbeApplication(home.root(), "Probe");
    // Recorded before launching, so TearDown kills the probe even if an assertion below fails.
    started.push_back(app / "Contents/MacOS/Probe");
    CFURLRef launched = nullptr;
    ASSERT_EQ(LSOpenCFURLRef(fileURL(app, true).get(), &launched), noErr);
    ASSERT_NE(launched, nullptr);
    CFRetainPtr<CFStringRef> launchedPath = adoptCF(CFURLCopyFileSystemPath(launched, kCFURLPOSIXPathStyle));
    // The launched URL belongs to the caller and is released here once its path has been copied.
    CFRelease(launched);
    char path[4096];
    CFStringGetCString(launchedPath.get(), path, sizeof path, kCFStringEncodingUTF8);
    EXPECT_EQ(fs::path(path), app);

    // The probe runs detached, so the test polls until its log line appears.
    ASSERT_TRUE(eventually([&] { return probeLines(log).size() == 1; }));
    std::string line = probeLines(log).front();
    EXPECT_EQ(probeField(line, "program"), (app / "Contents/MacOS/Probe").string());
    // A different parent and sid equal to pid show that the program is detached and leads its own
    // session.
    EXPECT_NE(probeField(line, "ppid"), std::to_string(getpid())) << "the caller is not its parent";
    EXPECT_EQ(probeField(line, "sid"), probeField(line, "pid")) << "it leads a session of its own";
    EXPECT_EQ(probeField(line, "stdin"), "/dev/null");
    EXPECT_EQ(probeField(line, "arg"), "") << "no arguments";
}

TEST_F(LaunchServicesTest, ARunningApplicationIsNotStartedTwice) {
    // The probe keeps running after it logs, so a second launch would leave two processes.
    setenv("LAUNCH_PROBE_STAY", "1", 1);
    fs::path app = makeProbeApplication(home.root(), "Stays");
    fs::path program = app / "Contents/MacOS/Stays";
    started.push_back(program);
    ASSERT_EQ(LSOpenCFURLRef(fileURL(app, true).get(), nullptr), noErr);
    // Waits for the first process before trying again, so the count below is not racing the start.
    ASSERT_TRUE(eventually([&] { return processesRunning(program).size() == 1; }));

    // LSOpenCFURLRef returns once a program it starts has been executed, so a second one would show now.
    ASSERT_EQ(LSOpenCFURLRef(fileURL(app, true).get(), nullptr), noErr);
    EXPECT_EQ(processesRunning(program).size(), 1u);

    // Once the running copy has ended, the next open must start a new one.
    killProcessesRunning(program);
    ASSERT_EQ(LSOpenCFURLRef(fileURL(app, true).get(), nullptr), noErr);
    EXPECT_EQ(processesRunning(program).size(), 1u) << "started again once it had ended";
}

TEST_F(LaunchServicesTest, ADocumentOpensInTheApplicationTheDesktopAssigns) {
    // The shared MIME database tells a .txt file's type; the user's desktop entry and mimeapps.list
    // make the probe its default application.
    std::string dataDirs = std::getenv("XDG_DATA_DIRS") ? std::getenv("XDG_DATA_DIRS") : "";
    // Appends the standard data folders so the shared MIME database is found even when
    // XDG_DATA_DIRS leaves them out.
    setenv("XDG_DATA_DIRS", (dataDirs + ":/usr/local/share:/usr/share").c_str(), 1);
    fs::path opener = home.root() / "opener";
    // A private copy of the probe serves as the opener, and listing it in started lets TearDown
    // stop it.
    fs::copy_file(LAUNCH_PROBE, opener);
    started.push_back(opener);
    // The %f in Exec passes the document's path to the opener as its argument.
    testsupport::writeFile(home.dataHome() / "applications/keyvane-probe.desktop",
                           "[Desktop Entry]\nType=Application\nName=Probe\nExec=" + opener.string() +
                               " %f\nMimeType=text/plain;\n");
    testsupport::writeFile(home.configHome() / "mimeapps.list",
                           "[Default Applications]\ntext/plain=keyvane-probe.desktop\n");
    fs::path document = home.root() / "note.txt";
    testsupport::writeFile(document, "some text\n");

    ASSERT_EQ(LSOpenCFURLRef(fileURL(document, false).get(), nullptr), noErr);
    ASSERT_TRUE(eventually([&] { return probeLines(log).size() == 1; }));
    // The opener received the document's full path as its argument.
    EXPECT_EQ(probeField(probeLines(log).front(), "arg"), document.string());
}
