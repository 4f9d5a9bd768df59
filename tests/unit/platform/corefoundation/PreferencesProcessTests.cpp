// PreferencesProcessTests.cpp - two real processes changing one domain lose neither's changes.
#include "SamplePropertyLists.h"

#include <TempHome.h>

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace storagetest;

namespace {

// Both processes use this domain, and so the same file.
const CFStringRef kDomain = CFSTR("org.keyvane.tests.shared");

// Builds keys such as "child-3" as CFStrings.
CFRetainPtr<CFStringRef> keyName(const char* prefix, int i) {
    return string((std::string(prefix) + std::to_string(i)).c_str());
}

// Sets "<prefix>0".."<prefix>N-1", synchronising after each; true when every synchronisation worked.
bool setKeysOneByOne(const char* prefix, int count) {
    // The loop keeps going after a failure so every key is still set, and the failure is reported
    // at the end.
    bool allSynchronised = true;
    for (int i = 0; i < count; ++i) {
        CFPreferencesSetAppValue(keyName(prefix, i).get(), number(i).get(), kDomain);
        // Synchronise comes first so it runs even when allSynchronised is already false; the other
        // order would short-circuit it.
        allSynchronised = CFPreferencesAppSynchronize(kDomain) && allSynchronised;
    }
    return allSynchronised;
}

// Runs the work in a child process and returns whether it succeeded.
template <typename Work> pid_t startChild(Work work) {
    // The child leaves through _exit, which skips the atexit handlers and the test framework's
    // teardown it copied from the parent. If fork fails it returns -1, which childSucceeded counts
    // as failure.
    pid_t child = fork();
    if (child == 0)
        _exit(work() ? 0 : 1);
    return child;
}

bool childSucceeded(pid_t child) {
    int status = 0;
    // Success needs a real child, a completed wait, a normal exit and status 0; a crash by signal
    // fails.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// The parent reads the empty domain first, so its cache is filled before the child writes.
TEST(PreferencesAcrossProcesses, AnotherProcessesChangeSurvivesOurSynchronise) {
    testsupport::TempHome home;
    // This process has read the (empty) domain before the other one writes it.
    EXPECT_FALSE(adoptCF(CFPreferencesCopyAppValue(CFSTR("agent"), kDomain)));

    pid_t other = startChild([] {
        CFPreferencesSetAppValue(CFSTR("agent"), CFSTR("written by the other process"), kDomain);
        return CFPreferencesAppSynchronize(kDomain);
    });
    ASSERT_TRUE(childSucceeded(other));

    // Until it synchronises, the parent still answers from its stale cache.
    EXPECT_FALSE(adoptCF(CFPreferencesCopyAppValue(CFSTR("agent"), kDomain))) << "cached until synchronised";
    CFPreferencesSetAppValue(CFSTR("config"), CFSTR("written here"), kDomain);
    // The synchronise merges the parent's pending key into the file's current contents rather than
    // writing the stale cache, so the child's key survives.
    ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain));
    EXPECT_TRUE(CFEqual(adoptCF(CFPreferencesCopyAppValue(CFSTR("agent"), kDomain)).get(),
                        CFSTR("written by the other process")));

    // plistutil reads the file on disk, independent of this process's cache.
    std::string xml = testsupport::runCommand(
        "plistutil -i '" + (home.configHome() / "preferences/org.keyvane.tests.shared.plist").string() +
        "' -f xml");
    EXPECT_NE(xml.find("written by the other process"), std::string::npos);
    EXPECT_NE(xml.find("written here"), std::string::npos);
}

// Each process writes 40 keys and synchronises after every one. If any synchronise wrote a stale
// snapshot, some of the other process's keys would vanish and the count would fall below 80.
TEST(PreferencesAcrossProcesses, InterleavedSynchronisesOfDifferentKeysLoseNothing) {
    testsupport::TempHome home;
    constexpr int kKeysEach = 40;
    pid_t other = startChild([] { return setKeysOneByOne("child-", kKeysEach); });
    bool ours = setKeysOneByOne("parent-", kKeysEach);
    ASSERT_TRUE(childSucceeded(other));
    ASSERT_TRUE(ours);

    // One more synchronise pulls in the child's last writes before counting.
    ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain));
    auto keys = adoptCF(CFPreferencesCopyKeyList(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    ASSERT_TRUE(keys);
    EXPECT_EQ(CFArrayGetCount(keys.get()), 2 * kKeysEach);
    for (int i = 0; i < kKeysEach; ++i) {
        for (const char* prefix : {"child-", "parent-"}) {
            Boolean present = false;
            EXPECT_EQ(CFPreferencesGetAppIntegerValue(keyName(prefix, i).get(), kDomain, &present), i);
            EXPECT_TRUE(present) << prefix << i;
        }
    }
}
