// ProcessTests.cpp - serial numbers and process IDs, walking the list, the information record.
#include "ChildProcess.h"

#include <Carbon/Processes.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <unistd.h>

namespace {

using processtest::ChildProcess;

TEST(ProcessSerialNumbers, CurrentProcessAndPIDsRoundTrip) {
    ProcessSerialNumber current{};
    ASSERT_EQ(GetCurrentProcess(&current), noErr);
    // The high word carries kProcessSerialNumberPIDTag and the low word the pid, so GetProcessPID
    // gives back getpid().
    EXPECT_EQ(current.highLongOfPSN, UInt32(kProcessSerialNumberPIDTag));
    pid_t pid = 0;
    ASSERT_EQ(GetProcessPID(&current, &pid), noErr);
    EXPECT_EQ(pid, getpid());

    ProcessSerialNumber forPid{};
    ASSERT_EQ(GetProcessForPID(getpid(), &forPid), noErr);
    // The symbolic kCurrentProcess number must compare equal to the pid-based one and resolve to
    // the same pid.
    const ProcessSerialNumber symbolic{0, kCurrentProcess};
    Boolean same = false;
    ASSERT_EQ(SameProcess(&forPid, &symbolic, &same), noErr);
    EXPECT_TRUE(same);
    ASSERT_EQ(GetProcessPID(&symbolic, &pid), noErr);
    EXPECT_EQ(pid, getpid());

    ChildProcess child({"sleep", "100"});
    ASSERT_GT(child.pid(), 0);
    ProcessSerialNumber childPsn{};
    ASSERT_EQ(GetProcessForPID(child.pid(), &childPsn), noErr);
    ASSERT_EQ(SameProcess(&childPsn, &current, &same), noErr);
    EXPECT_FALSE(same);

    // Once it has ended and been reaped, its serial number names nothing.
    child.end();
    EXPECT_EQ(GetProcessPID(&childPsn, &pid), procNotFound);
    // The low word of a pid-tagged number is the pid itself, which is why it can be passed back to
    // GetProcessForPID.
    EXPECT_EQ(GetProcessForPID(childPsn.lowLongOfPSN, &childPsn), procNotFound);
}

TEST(ProcessSerialNumbers, SpecialAndMalformedValues) {
    pid_t pid = 0;
    const ProcessSerialNumber none{0, kNoProcess};
    const ProcessSerialNumber system{0, kSystemProcess};
    const ProcessSerialNumber foreign{7, 1234};
    // A low word of INT_MAX + 1 does not fit in a pid_t. Like a high word other than the tag, it
    // must give procNotFound.
    const ProcessSerialNumber tooBig{kProcessSerialNumberPIDTag, UInt32(INT_MAX) + 1};
    for (const auto* psn : {&none, &system, &foreign, &tooBig})
        EXPECT_EQ(GetProcessPID(psn, &pid), procNotFound);
    Boolean same = true;
    // Comparing with kNoProcess is a paramErr rather than a "not same" answer.
    EXPECT_EQ(SameProcess(&none, &none, &same), paramErr);
    EXPECT_EQ(GetCurrentProcess(nullptr), paramErr);
    EXPECT_EQ(GetProcessForPID(getpid(), nullptr), paramErr);
    ProcessSerialNumber out{};
    EXPECT_EQ(GetProcessForPID(-1, &out), procNotFound);
}

TEST(ProcessList, WalkFindsOurProcessesInOrderAndEnds) {
    ChildProcess child({"sleep", "100"});
    // The walk starts from kNoProcess, and each GetNextProcess call overwrites psn with the next
    // process.
    ProcessSerialNumber psn{0, kNoProcess};
    bool sawSelf = false;
    bool sawChild = false;
    pid_t previous = 0;
    OSErr status = noErr;
    int steps = 0;
    // The step cap stops the loop if the walk never ends. The pids must rise strictly, which the
    // check against previous enforces.
    while ((status = GetNextProcess(&psn)) == noErr && ++steps < 100000) {
        pid_t pid = 0;
        ASSERT_EQ(psn.highLongOfPSN, UInt32(kProcessSerialNumberPIDTag));
        pid = static_cast<pid_t>(psn.lowLongOfPSN);
        EXPECT_GT(pid, previous);
        previous = pid;
        sawSelf = sawSelf || pid == getpid();
        sawChild = sawChild || pid == child.pid();
    }
    // The end of the list is reported as procNotFound, with psn reset to {0, kNoProcess}.
    EXPECT_EQ(status, procNotFound);
    EXPECT_EQ(psn.highLongOfPSN, 0u);
    EXPECT_EQ(psn.lowLongOfPSN, UInt32(kNoProcess));
    EXPECT_TRUE(sawSelf);
    EXPECT_TRUE(sawChild);

    ProcessSerialNumber bad{0, kSystemProcess};
    // Only kNoProcess or a process's own number may start a walk; kSystemProcess is refused.
    EXPECT_EQ(GetNextProcess(&bad), paramErr);
    EXPECT_EQ(GetNextProcess(nullptr), paramErr);
}

TEST(ProcessInformation, FillsTheRecordUpToItsLength) {
    ProcessSerialNumber current{0, kCurrentProcess};
    Str31 name{};
    FSRef executable{};
    ProcessInfoRec info{};
    info.processInfoLength = sizeof info;
    // processName and processAppRef are buffers owned by the caller, filled here with the name and
    // the executable's FSRef.
    info.processName = name;
    info.processAppRef = &executable;
    ASSERT_EQ(GetProcessInformation(&current, &info), noErr);
    EXPECT_EQ(info.processNumber.lowLongOfPSN, UInt32(getpid()));
    EXPECT_EQ(info.processType, UInt32('APPL'));
    EXPECT_EQ(info.processSignature, OSType(0x3F3F3F3F)) << "an unbundled program has no creator code";
    // A Str31 is a Pascal string: the length byte comes first, then the characters.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "processes_tests");
    EXPECT_EQ(info.processLauncher.lowLongOfPSN, UInt32(getppid()));
    EXPECT_GT(info.processSize, 0u);
    char path[PATH_MAX] = {};
    ASSERT_EQ(FSRefMakePath(&executable, reinterpret_cast<UInt8*>(path), sizeof path), noErr);
    char self[PATH_MAX] = {};
    // readlink does not terminate the path, so the zeroed buffer and the size minus one keep self
    // terminated.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_STREQ(path, self);

    // A short record: the fields past its end stay as they were.
    ProcessInfoRec shortInfo{};
    // Filling the record with 0xAB bytes makes any field the call did not write show up as
    // 0xABABABAB.
    std::memset(&shortInfo, 0xAB, sizeof shortInfo);
    // A length ending at processMode still covers processSignature, which is filled. processMode
    // and processLaunchDate lie past the end and must stay untouched.
    shortInfo.processInfoLength = offsetof(ProcessInfoRec, processMode);
    shortInfo.processName = nullptr;
    ASSERT_EQ(GetProcessInformation(&current, &shortInfo), noErr);
    EXPECT_EQ(shortInfo.processSignature, OSType(0x3F3F3F3F));
    EXPECT_EQ(shortInfo.processMode, 0xABABABABu);
    EXPECT_EQ(shortInfo.processLaunchDate, 0xABABABABu);

    // A length that ends before processSignature is too short to accept, so it is a paramErr.
    shortInfo.processInfoLength = offsetof(ProcessInfoRec, processSignature);
    EXPECT_EQ(GetProcessInformation(&current, &shortInfo), paramErr);
    info.processName = nullptr;
    info.processAppRef = nullptr;
    // A pid of INT_MAX is expected to name no running process, so the lookup gives procNotFound.
    const ProcessSerialNumber gone{kProcessSerialNumberPIDTag, UInt32(INT_MAX)};
    EXPECT_EQ(GetProcessInformation(&gone, &info), procNotFound);
}

} // namespace
