// ProcessNameTests.cpp - the process naming rule and creator codes.
#include "ChildProcess.h"

#include <Carbon/Processes.h>
#include <CoreFoundation/CFString.h>
#include <TempHome.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/prctl.h>

namespace fs = std::filesystem;

namespace {

using processtest::ChildProcess;

// Goes from a pid to a serial number, then to a copied name converted to UTF-8 in a 256-byte
// buffer. The two placeholders tell a failed assertion whether the pid named no process or the
// process had no name.
std::string processName(pid_t pid) {
    ProcessSerialNumber psn{};
    if (GetProcessForPID(pid, &psn) != noErr)
        return "<no process>";
    CFStringRef name = nullptr;
    if (CopyProcessName(&psn, &name) != noErr)
        return "<no name>";
    char text[256] = {};
    CFStringGetCString(name, text, sizeof text, kCFStringEncodingUTF8);
    CFRelease(name);
    return text;
}

OSType signatureOf(pid_t pid) {
    ProcessSerialNumber psn{};
    GetProcessForPID(pid, &psn);
    ProcessInfoRec info{};
    // GetProcessInformation fills the record only up to processInfoLength, so the length is set to
    // the whole record first.
    info.processInfoLength = sizeof info;
    EXPECT_EQ(GetProcessInformation(&psn, &info), noErr);
    return info.processSignature;
}

// A copy of sleep(1) as the executable of a bundle (a copy, since /proc/<pid>/exe names the real file).
fs::path makeBundleExecutable(const fs::path& bundle, const std::string& executable,
                              const std::string& infoPlist) {
    fs::path macOS = bundle / "Contents/MacOS";
    fs::create_directories(macOS);
    fs::copy_file("/bin/sleep", macOS / executable);
    // An empty infoPlist leaves the bundle with no Info.plist at all, which is the "Bare.app"
    // case.
    if (!infoPlist.empty())
        testsupport::writeFile(bundle / "Contents/Info.plist", infoPlist);
    return macOS / executable;
}

std::string infoPlist(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
           "</dict></plist>\n";
}

TEST(ProcessName, UnbundledProgramIsNamedAfterItsExecutable) {
    // The test binary is not in a bundle, so it is named after its executable.
    EXPECT_EQ(processName(getpid()), "processes_tests");
    ChildProcess child({"sleep", "100"});
    EXPECT_EQ(processName(child.pid()), "sleep");
}

TEST(ProcessName, ApplicationBundleRules) {
    testsupport::TempHome home;
    struct Case {
        const char* bundle;
        const char* executable;
        std::string info;
        const char* name;
        OSType signature;
    };
    // Each case pairs a bundle layout with the expected name and signature. The "Tool.bundle" case
    // ignores CFBundleName because the folder is not an application bundle, so the executable's
    // name is used.
    const Case cases[] = {
        {"Fancy.app", "fancy",
         infoPlist("<key>CFBundleName</key><string>Fancy Name</string>"
                   "<key>CFBundleSignature</key><string>FNCY</string>"),
         "Fancy Name", 'FNCY'},
        // No CFBundleName: the bundle's folder name; a signature that is not four characters is none.
        {"Plain.app", "plain", infoPlist("<key>CFBundleSignature</key><string>TOOLONG</string>"), "Plain",
         0x3F3F3F3F},
        // No Info.plist at all, or a broken one.
        {"Bare.app", "bare", "", "Bare", 0x3F3F3F3F},
        {"Broken.app", "broken", "<plist><dict><key>", "Broken", 0x3F3F3F3F},
        // Only application bundles count.
        {"Tool.bundle", "tool", infoPlist("<key>CFBundleName</key><string>Tool Name</string>"), "tool",
         0x3F3F3F3F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundle);
        fs::path executable = makeBundleExecutable(home.root() / c.bundle, c.executable, c.info);
        // The argument "100" keeps the copied sleep alive while its name and signature are read.
        ChildProcess child({executable.string(), "100"});
        ASSERT_GT(child.pid(), 0);
        EXPECT_EQ(processName(child.pid()), c.name);
        EXPECT_EQ(signatureOf(child.pid()), c.signature);
    }
}

TEST(ProcessName, UnreadableExecutableFallsBackToTheCommandName) {
    // A zombie has no executable any more but keeps its command name.
    pid_t zombie = fork();
    if (zombie == 0) {
        // PR_SET_NAME sets the command name, which the kernel keeps after the process exits.
        prctl(PR_SET_NAME, "zombie-name");
        _exit(0);
    }
    ASSERT_GT(zombie, 0);
    siginfo_t info{};
    // Wait until it has ended without reaping it.
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(zombie), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(processName(zombie), "zombie-name");
    int status = 0;
    // Reaping removes the process, so the same pid must now resolve to no process.
    waitpid(zombie, &status, 0);
    EXPECT_EQ(processName(zombie), "<no process>");
}

TEST(ProcessName, BadArguments) {
    ProcessSerialNumber current{0, kCurrentProcess};
    CFStringRef name = nullptr;
    // A null out-argument or a null serial number is a paramErr. kNoProcess is procNotFound, and
    // the name stays null.
    EXPECT_EQ(CopyProcessName(&current, nullptr), paramErr);
    EXPECT_EQ(CopyProcessName(nullptr, &name), paramErr);
    const ProcessSerialNumber none{0, kNoProcess};
    EXPECT_EQ(CopyProcessName(&none, &name), procNotFound);
    EXPECT_EQ(name, nullptr);
}

} // namespace
