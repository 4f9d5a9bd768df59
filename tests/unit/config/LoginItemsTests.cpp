// LoginItemsTests.cpp - the autostart entry naming the launcher, and the launcher opening the login items.
#include "StatusTestSupport.h"

#include <Carbon/Aliases.h>
#include <Carbon/Files.h>
#include <Carbon/MacMemory.h>
#include <CoreFoundation/CoreFoundation.h>
#include <LaunchServices/LoginItems.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using namespace statustest;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary home. SetUp points LAUNCH_PROBE_LOG into that home, so the
// probe programs a test starts log to this test's file and never to another's.
class LoginItemsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log = home.root() / "probe.log";
        setenv("LAUNCH_PROBE_LOG", log.c_str(), 1);
        setenv("LAUNCH_PROBE_STAY", "0", 1);
    }

    // Every check reads or rewrites this one autostart entry under the temporary config home.
    fs::path entry() const { return home.configHome() / "autostart/org.macplatform.login-items.desktop"; }

    // The program the entry's Exec line names.
    std::string launcherOfEntry() const {
        std::string text = testsupport::readFile(entry());
        // The leading newline means Exec must start a line, so a TryExec line never matches. The
        // quote must follow directly, so an unquoted Exec such as "Exec=/old/place/launcher" also
        // gives no launcher.
        size_t exec = text.find("\nExec=\"");
        if (exec == std::string::npos)
            return {};
        // The 7 skips the newline, "Exec=" and the opening quote. For "\nExec=\"/x/launcher\" %u",
        // start lands on '/' and the result is "/x/launcher". It runs up to the next quote, or to
        // the end of the text if no quote closes it.
        size_t start = exec + 7;
        return text.substr(start, text.find('"', start) - start);
    }

    testsupport::TempHome home;
    fs::path log;
};

// Turns the file's FSRef into an alias record and copies the handle's bytes into CFData. The
// handle is then disposed of, so only the data outlives the call. EXPECT is used instead of ASSERT
// because gtest's ASSERT cannot return from a function that returns a value.
CFRetainPtr<CFDataRef> aliasDataOf(const fs::path& path) {
    FSRef ref{};
    EXPECT_TRUE(CFURLGetFSRef(fileURL(path, true).get(), &ref));
    AliasHandle alias = nullptr;
    EXPECT_EQ(FSNewAlias(nullptr, &ref, &alias), noErr);
    CFRetainPtr<CFDataRef> data = adoptCF(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(*alias),
                                                       GetHandleSize(reinterpret_cast<Handle>(alias))));
    DisposeHandle(reinterpret_cast<Handle>(alias));
    return data;
}

// Builds one entry in the shape the login items list uses: Path, an optional AliasData and Hide
// set to false. Path is a CFTypeRef, so callers can pass either a CFSTR literal or a built string.
CFRetainPtr<CFDictionaryRef> loginItem(CFTypeRef path, CFDataRef aliasData) {
    CFMutableDictionaryRef item = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                            &kCFTypeDictionaryValueCallBacks);
    CFDictionarySetValue(item, CFSTR("Path"), path);
    if (aliasData)
        CFDictionarySetValue(item, CFSTR("AliasData"), aliasData);
    CFDictionarySetValue(item, CFSTR("Hide"), kCFBooleanFalse);
    // The dictionary was created with a +1 reference, which adoptCF takes over without retaining
    // again.
    return adoptCF(static_cast<CFDictionaryRef>(item));
}

CFRetainPtr<CFStringRef> cfString(const fs::path& path) {
    return adoptCF(CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8));
}

} // namespace

// Covers three things: the entry names an executable launcher, a second ensure leaves the bytes
// unchanged, and an entry naming another program is rewritten.
TEST_F(LoginItemsTest, TheAutostartEntryNamesTheLauncherOnce) {
    ASSERT_EQ(MPLoginItemsEnsureLauncher(), noErr);
    std::string launcher = launcherOfEntry();
    ASSERT_FALSE(launcher.empty()) << testsupport::readFile(entry());
    // The launcher must be executable by this user, not merely present.
    EXPECT_EQ(access(launcher.c_str(), X_OK), 0) << launcher;
    EXPECT_EQ(fs::path(launcher).filename(), "macplatform-login-items");
    // Once the launcher is gone (its package removed), the session passes the entry over.
    EXPECT_NE(testsupport::readFile(entry()).find("\nTryExec=" + launcher + "\n"), std::string::npos)
        << testsupport::readFile(entry());

    // The first result is kept so that both later calls can be compared to it byte for byte.
    std::string first = testsupport::readFile(entry());
    ASSERT_EQ(MPLoginItemsEnsureLauncher(), noErr);
    EXPECT_EQ(testsupport::readFile(entry()), first);

    // This replaces the entry with one whose Exec names a different launcher and has no TryExec
    // line.
    testsupport::writeFile(entry(), "[Desktop Entry]\nExec=/old/place/launcher\n");
    ASSERT_EQ(MPLoginItemsEnsureLauncher(), noErr);
    EXPECT_EQ(testsupport::readFile(entry()), first) << "an entry naming another launcher is renewed";
}

// The list holds four values. Only the first and third can be opened: one by its path, the other
// through its alias after a rename. The plain string and the missing application must be passed
// over, which leaves exactly two probe lines.
TEST_F(LoginItemsTest, TheLauncherOpensEachItemByPathOrAlias) {
    fs::path byPath = makeProbeApplication(home.root(), "ByPath");
    fs::path moved = makeProbeApplication(home.root(), "Moved");
    CFRetainPtr<CFDataRef> movedAlias = aliasDataOf(moved);
    // Renamed in its folder: the path leads nowhere, the alias finds it by its identity.
    fs::path movedNow = home.root() / "Renamed.app";
    // The rename happens after the alias is made, so the stored Path is stale and only the alias
    // can find the bundle.
    fs::rename(moved, movedNow);

    CFMutableArrayRef items = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(items, loginItem(cfString(byPath).get(), nullptr).get());
    CFArrayAppendValue(items, CFSTR("not an item"));
    CFArrayAppendValue(items, loginItem(cfString(moved).get(), movedAlias.get()).get());
    CFArrayAppendValue(items, loginItem(CFSTR("/nowhere/Gone.app"), nullptr).get());
    // The list is written to the loginwindow domain and synchronized, so the launcher, a separate
    // process, reads it from disk.
    CFPreferencesSetAppValue(CFSTR("AutoLaunchedApplicationDictionary"), items, CFSTR("loginwindow"));
    CFRelease(items);
    ASSERT_TRUE(CFPreferencesAppSynchronize(CFSTR("loginwindow")));

    ASSERT_EQ(MPLoginItemsEnsureLauncher(), noErr);
    ASSERT_EQ(runProgram(launcherOfEntry(), {}), 0);
    // The launcher may exit before the applications it opened write their lines, so the count is
    // polled until it reaches two.
    ASSERT_TRUE(eventually([&] { return probeLines(log).size() == 2; }));
    std::vector<std::string> programs;
    for (const std::string& line : probeLines(log))
        programs.push_back(probeField(line, "program"));
    // The order in which the launcher opens items is not checked, so both sides are compared
    // sorted.
    std::sort(programs.begin(), programs.end());
    EXPECT_EQ(programs, (std::vector<std::string>{(byPath / "Contents/MacOS/ByPath").string(),
                                                  (movedNow / "Contents/MacOS/Moved").string()}));
}

// A value of the wrong type and a missing key must both count as zero items opened.
TEST_F(LoginItemsTest, ALoginItemsValueThatIsNoListOpensNothing) {
    CFPreferencesSetAppValue(CFSTR("AutoLaunchedApplicationDictionary"), CFSTR("a string"),
                             CFSTR("loginwindow"));
    ASSERT_TRUE(CFPreferencesAppSynchronize(CFSTR("loginwindow")));
    EXPECT_EQ(MPLoginItemsOpenAll(), 0u);
    CFPreferencesSetAppValue(CFSTR("AutoLaunchedApplicationDictionary"), nullptr, CFSTR("loginwindow"));
    ASSERT_TRUE(CFPreferencesAppSynchronize(CFSTR("loginwindow")));
    EXPECT_EQ(MPLoginItemsOpenAll(), 0u);
}

// The entry is kept while the list holds an item and removed once the list is empty. Removing it
// again is no error. An entry whose Exec names another program is left in place.
TEST_F(LoginItemsTest, TheEntryGoesWithTheLastLoginItemButNotBefore) {
    CFMutableArrayRef items = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(items, loginItem(CFSTR("/Applications/Some.app"), nullptr).get());
    CFPreferencesSetAppValue(CFSTR("AutoLaunchedApplicationDictionary"), items, CFSTR("loginwindow"));
    ASSERT_TRUE(CFPreferencesAppSynchronize(CFSTR("loginwindow")));
    ASSERT_EQ(MPLoginItemsEnsureLauncher(), noErr);
    EXPECT_EQ(MPLoginItemsRemoveUnusedLauncher(), noErr);
    EXPECT_TRUE(fs::exists(entry())) << "an item is left to open";

    CFArrayRemoveAllValues(items);
    CFPreferencesSetAppValue(CFSTR("AutoLaunchedApplicationDictionary"), items, CFSTR("loginwindow"));
    CFRelease(items);
    ASSERT_TRUE(CFPreferencesAppSynchronize(CFSTR("loginwindow")));
    EXPECT_EQ(MPLoginItemsRemoveUnusedLauncher(), noErr);
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_EQ(MPLoginItemsRemoveUnusedLauncher(), noErr) << "nothing left to remove is no error";

    // An entry the user changed to run something else is theirs.
    testsupport::writeFile(entry(), "[Desktop Entry]\nExec=/usr/bin/true\n");
    EXPECT_EQ(MPLoginItemsRemoveUnusedLauncher(), noErr);
    EXPECT_TRUE(fs::exists(entry()));
}
