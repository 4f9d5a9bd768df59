// StatusControllerTests.cpp - the status panel's logic without a window.
#include "StatusTestSupport.h"

#include <StatusController.h>

#include <KeyvaneIdentifiers.h>

#include <AppKit/NSMenu.h>
#include <Carbon/Aliases.h>
#include <Carbon/Files.h>
#include <Carbon/MacMemory.h>
#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace statustest;
namespace fs = std::filesystem;

namespace {

// The host bundle's auxiliary "agent" is a launch probe that carries this creator code.
constexpr OSType kProbeAgentCode = 'KTsu';
// The agent bundle inside the host bundle; its program path below is the one the tests count and
// kill running processes by.
const fs::path kAgentBundle = fs::path(STATUS_HOST_BUNDLE) / "Contents/MacOS/KeyvaneAgent32.app";
const fs::path kAgentProgram = kAgentBundle / "Contents/MacOS/KeyvaneAgent";

// Synchronizes before reading so that values written through the controller are seen. A missing
// value gives null, and so does a value that is not an array.
CFRetainPtr<CFArrayRef> loginItems() {
    CFPreferencesAppSynchronize(CFSTR("loginwindow"));
    CFPropertyListRef value =
        CFPreferencesCopyAppValue(CFSTR("AutoLaunchedApplicationDictionary"), CFSTR("loginwindow"));
    // A value from the Copy call belongs to the caller, so one of the wrong type is released here
    // rather than adopted.
    if (value && CFGetTypeID(value) != CFArrayGetTypeID()) {
        CFRelease(value);
        return nullptr;
    }
    return adoptCF(static_cast<CFArrayRef>(value));
}

void setLoginItems(CFPropertyListRef value) {
    CFPreferencesSetAppValue(CFSTR("AutoLaunchedApplicationDictionary"), value, CFSTR("loginwindow"));
    // Inside a void function the ASSERT stops only this helper, though it still fails the test.
    ASSERT_TRUE(CFPreferencesAppSynchronize(CFSTR("loginwindow")));
}

// The entry has only Path and Hide (false) and no AliasData, so whether it matches can depend only
// on its path.
CFRetainPtr<CFDictionaryRef> itemWithPath(CFStringRef path) {
    const void* keys[] = {CFSTR("Path"), CFSTR("Hide")};
    const void* values[] = {path, kCFBooleanFalse};
    return adoptCF(CFDictionaryCreate(nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks));
}

std::string text(CFStringRef string) {
    // A null string prints as "(null)", so failure messages stay readable.
    if (!string)
        return "(null)";
    char buffer[4096];
    CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
    return buffer;
}

CFRetainPtr<CFStringRef> cfString(const std::string& value) {
    return adoptCF(CFStringCreateWithCString(nullptr, value.c_str(), kCFStringEncodingUTF8));
}

// The probe agent writes to a log in the temporary home and keeps running; the pauses between
// status checks are counted instead of waited out. TearDown kills any agent program still running.
class StatusControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetKeyvaneIdentifiers();
        setenv("LAUNCH_PROBE_LOG", (home.root() / "probe.log").c_str(), 1);
        setenv("LAUNCH_PROBE_STAY", "1", 1);
        // With the counter in place of a real wait, the tests run without delay and can count the
        // checks.
        controller.setPauseBetweenChecks([this] { ++pauses; });
    }
    void TearDown() override { killProcessesRunning(kAgentProgram); }

    testsupport::TempHome home;
    StatusController controller{kProbeAgentCode};
    int pauses = 0;
};

} // namespace

// The first toggle appends an entry at index 0 with Path, Hide false and AliasData that resolves
// to the agent bundle, and it writes an autostart desktop file. The second toggle removes the
// entry and leaves an empty array.
TEST_F(StatusControllerTest, TheLoginItemIsAddedWithPathAliasAndHideAndRemovedAgain) {
    EXPECT_EQ(controller.getAddedToLoginItemsIndex(), -1);
    controller.addOrRemoveLoginItem(nullptr);
    EXPECT_TRUE(controller.addedToLoginItemsFlag());
    ASSERT_EQ(controller.getAddedToLoginItemsIndex(), 0);

    CFRetainPtr<CFArrayRef> items = loginItems();
    ASSERT_TRUE(items);
    auto item = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(items.get(), 0));
    EXPECT_EQ(text(static_cast<CFStringRef>(CFDictionaryGetValue(item, CFSTR("Path")))),
              kAgentBundle.string());
    EXPECT_EQ(CFDictionaryGetValue(item, CFSTR("Hide")), kCFBooleanFalse);
    auto aliasData = static_cast<CFDataRef>(CFDictionaryGetValue(item, CFSTR("AliasData")));
    ASSERT_TRUE(aliasData && CFGetTypeID(aliasData) == CFDataGetTypeID());
    // PtrToHand copies the AliasData into a Handle for FSResolveAlias; the handle is disposed of
    // as soon as the alias is resolved.
    Handle handle = nullptr;
    ASSERT_EQ(PtrToHand(CFDataGetBytePtr(aliasData), &handle, CFDataGetLength(aliasData)), noErr);
    FSRef target{};
    Boolean changed = false;
    EXPECT_EQ(FSResolveAlias(nullptr, reinterpret_cast<AliasHandle>(handle), &target, &changed), noErr);
    DisposeHandle(handle);
    char resolved[4096];
    ASSERT_EQ(FSRefMakePath(&target, reinterpret_cast<UInt8*>(resolved), sizeof resolved), noErr);
    EXPECT_EQ(fs::path(resolved), kAgentBundle);
    EXPECT_TRUE(fs::exists(home.configHome() / "autostart/org.macplatform.login-items.desktop"))
        << "the session is made to honour the login items";

    controller.addOrRemoveLoginItem(nullptr);
    EXPECT_FALSE(controller.addedToLoginItemsFlag());
    EXPECT_EQ(controller.getAddedToLoginItemsIndex(), -1);
    EXPECT_EQ(CFArrayGetCount(loginItems().get()), 0);
}

TEST_F(StatusControllerTest, TheLoginItemIsRecognisedByItsPathAlone) {
    // An entry from before the application moved is someone else's: adding appends a second one.
    CFRetainPtr<CFStringRef> oldPath =
        cfString("/Applications/Keyvane.app/Contents/MacOS/KeyvaneAgent32.app");
    // The same folder, but the bundle name in lower case.
    CFRetainPtr<CFStringRef> otherCase =
        cfString(kAgentBundle.parent_path().string() + "/keyvaneagent32.app");
    CFRetainPtr<CFDictionaryRef> old = itemWithPath(oldPath.get());
    CFRetainPtr<CFDictionaryRef> other = itemWithPath(otherCase.get());
    const void* entries[] = {old.get(), other.get(), CFSTR("junk")};
    CFRetainPtr<CFArrayRef> before = adoptCF(CFArrayCreate(nullptr, entries, 3, &kCFTypeArrayCallBacks));
    setLoginItems(before.get());
    // Neither the old path nor the differently cased path matches exactly, and "junk" is not a
    // dictionary, so the index is -1. Adding then appends at index 3, giving four entries.
    EXPECT_EQ(controller.getAddedToLoginItemsIndex(), -1);
    controller.addToLoginItems();
    EXPECT_EQ(controller.getAddedToLoginItemsIndex(), 3);
    EXPECT_EQ(CFArrayGetCount(loginItems().get()), 4);
}

// With matching entries at indices 1 and 2 the index reports the first. Removal drops that one,
// the second moves to index 1, and windowDidBecomeKey re-checks and sets the flag again.
TEST_F(StatusControllerTest, WithTwoEntriesRemovalTakesTheFirstAndTheSecondStillCounts) {
    CFRetainPtr<CFStringRef> agentPath = cfString(kAgentBundle.string());
    CFRetainPtr<CFDictionaryRef> first = itemWithPath(agentPath.get());
    CFRetainPtr<CFDictionaryRef> second = itemWithPath(agentPath.get());
    const void* entries[] = {CFSTR("junk"), first.get(), second.get()};
    CFRetainPtr<CFArrayRef> before = adoptCF(CFArrayCreate(nullptr, entries, 3, &kCFTypeArrayCallBacks));
    setLoginItems(before.get());
    ASSERT_EQ(controller.getAddedToLoginItemsIndex(), 1);
    controller.addOrRemoveLoginItem(nullptr);
    EXPECT_FALSE(controller.addedToLoginItemsFlag());
    EXPECT_EQ(CFArrayGetCount(loginItems().get()), 2);
    EXPECT_EQ(controller.getAddedToLoginItemsIndex(), 1) << "the second entry remains";
    controller.windowDidBecomeKey(nullptr);
    EXPECT_TRUE(controller.addedToLoginItemsFlag()) << "the next check shows it as added again";
}

// The value is a string where an array belongs: the index is -1, adding leaves the string and the
// flag clear, and removing at 0 leaves the string as it was.
TEST_F(StatusControllerTest, LoginItemsThatAreNoListAreNeitherChangedNorExtended) {
    setLoginItems(CFSTR("not a list"));
    EXPECT_EQ(controller.getAddedToLoginItemsIndex(), -1);
    controller.addToLoginItems();
    EXPECT_FALSE(controller.addedToLoginItemsFlag());
    CFRetainPtr<CFPropertyListRef> value =
        adoptCF(CFPreferencesCopyAppValue(CFSTR("AutoLaunchedApplicationDictionary"), CFSTR("loginwindow")));
    ASSERT_TRUE(value && CFGetTypeID(value.get()) == CFStringGetTypeID());
    EXPECT_EQ(text(static_cast<CFStringRef>(value.get())), "not a list");
    controller.removeFromLoginItemsAtIndex(0);
    EXPECT_TRUE(CFEqual(
        adoptCF(CFPreferencesCopyAppValue(CFSTR("AutoLaunchedApplicationDictionary"), CFSTR("loginwindow")))
            .get(),
        CFSTR("not a list")));
}

// The helper counts as installed only when the folder, its Info file and Quillpick.bundle all
// exist; the steps add them one at a time, and the last step removes the bundle again.
TEST_F(StatusControllerTest, TheHelperCountsAsInstalledOnlyWithFolderInfoAndBundle) {
    fs::path folder = home.home() / ".local/lib/input-managers/Quillpick";
    EXPECT_FALSE(controller.isSelectionHelperInstalled());
    fs::create_directories(folder);
    EXPECT_FALSE(controller.isSelectionHelperInstalled()) << "folder only";
    fs::create_directories(folder / "Quillpick.bundle");
    EXPECT_FALSE(controller.isSelectionHelperInstalled()) << "no Info";
    testsupport::writeFile(folder / "Info", "info");
    EXPECT_TRUE(controller.isSelectionHelperInstalled());
    fs::remove_all(folder / "Quillpick.bundle");
    EXPECT_FALSE(controller.isSelectionHelperInstalled()) << "no bundle";
}

// The results of the install and removal are polled with eventually. Install places the module and
// libmacplatform.so.1 and adds a gtk-modules line to settings.ini; removal takes the module path
// out again. helperInstalledFlag changes only when windowDidBecomeKey re-checks.
TEST_F(StatusControllerTest, ThePackagesInstallAndRemoveTheHelperAndItsGtkSetting) {
    fs::path module =
        home.home() / ".local/lib/input-managers/Quillpick/Quillpick.bundle/Contents/MacOS/libquillpick.so";
    fs::path settings = home.configHome() / "gtk-3.0/settings.ini";
    controller.awakeFromNib();
    ASSERT_FALSE(controller.helperInstalledFlag());

    controller.installOrRemoveHelper(nullptr);
    ASSERT_TRUE(eventually([&] { return controller.isSelectionHelperInstalled() && fs::exists(settings); }));
    EXPECT_TRUE(fs::exists(module));
    EXPECT_TRUE(fs::exists(module.parent_path() / "libmacplatform.so.1"));
    EXPECT_NE(testsupport::readFile(settings).find("gtk-modules=" + module.string()), std::string::npos);
    controller.windowDidBecomeKey(nullptr);
    ASSERT_TRUE(controller.helperInstalledFlag());

    controller.installOrRemoveHelper(nullptr);
    ASSERT_TRUE(eventually([&] { return !controller.isSelectionHelperInstalled(); }));
    EXPECT_EQ(testsupport::readFile(settings).find(module.string()), std::string::npos);
    controller.windowDidBecomeKey(nullptr);
    EXPECT_FALSE(controller.helperInstalledFlag());
}

// LAUNCH_PROBE_STAY keeps the probe running, so it is found at the first check with no pause, and
// exactly one agent process runs.
TEST_F(StatusControllerTest, StartingLaunchesTheAgentAndWaitsUntilItRuns) {
    ASSERT_FALSE(controller.isObserverRunning());
    controller.startOrStopObserver(nullptr);
    EXPECT_TRUE(controller.observerRunningFlag());
    EXPECT_TRUE(controller.isObserverRunning());
    EXPECT_EQ(processesRunning(kAgentProgram).size(), 1u);
    EXPECT_EQ(pauses, 0) << "the agent ran at the first check";
}

// The probe is launched, but 'KNo!' matches no running process, so startKeyvaneAgent pauses ten
// times and gives up with the flag clear.
TEST_F(StatusControllerTest, AnAgentThatNeverShowsUpLeavesTheFlagClearAfterTenChecks) {
    // The probe starts, but this controller looks for another creator code.
    StatusController elsewhere('KNo!');
    int checks = 0;
    elsewhere.setPauseBetweenChecks([&] { ++checks; });
    elsewhere.startKeyvaneAgent();
    EXPECT_FALSE(elsewhere.observerRunningFlag());
    EXPECT_EQ(checks, 10);
}

// With no agent running, the first check already finds it gone, so there is no pause.
TEST_F(StatusControllerTest, QuittingAnAgentThatDoesNotRunEndsAtTheFirstCheck) {
    controller.quitKeyvaneAgent();
    EXPECT_FALSE(controller.observerRunningFlag());
    EXPECT_EQ(pauses, 0);
}

// The stale item is removed; "None" comes first, followed by the two pictures. Each item is
// enabled, unchecked and targets the controller. Choosing Alpha stores BEZEL_IMAGE "Alpha", and
// choosing None removes the key.
TEST_F(StatusControllerTest, TheBezelMenuListsNoneAndTheAgentsPicturesAndStoresTheChoice) {
    NSRef<NSMenu> menu = NSMenu::create(CFSTR("Bezel"));
    menu->addItemWithTitle(CFSTR("stale"), nullptr, CFSTR(""));
    controller.populateBezelImageMenu(menu.get());
    ASSERT_EQ(menu->numberOfItems(), 3);
    EXPECT_EQ(text(menu->itemAtIndex(0)->title()), "None");
    std::vector<std::string> pictures{text(menu->itemAtIndex(1)->title()),
                                      text(menu->itemAtIndex(2)->title())};
    // The pictures are sorted before comparing, so the test does not depend on the order in which
    // the menu lists them.
    std::sort(pictures.begin(), pictures.end());
    EXPECT_EQ(pictures, (std::vector<std::string>{"Alpha", "Beta"})) << "PNG files only, without extension";
    for (NSMenuItem* item : menu->itemArray()) {
        EXPECT_TRUE(item->isEnabled());
        EXPECT_EQ(item->state(), NSOffState);
        EXPECT_EQ(item->target(), &controller);
    }

    NSMenuItem* alpha = menu->itemWithTitle(CFSTR("Alpha"));
    alpha->performAction();
    // The preferences are synchronized before reading so the value the action stored is seen.
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);
    CFRetainPtr<CFPropertyListRef> stored =
        adoptCF(CFPreferencesCopyAppValue(CFSTR("BEZEL_IMAGE"), kKeyvaneIdentifier));
    ASSERT_TRUE(stored && CFGetTypeID(stored.get()) == CFStringGetTypeID());
    EXPECT_EQ(text(static_cast<CFStringRef>(stored.get())), "Alpha");

    menu->itemAtIndex(0)->performAction();
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);
    EXPECT_FALSE(adoptCF(CFPreferencesCopyAppValue(CFSTR("BEZEL_IMAGE"), kKeyvaneIdentifier)));
    controller.bezelMenuItemSelected(nullptr); // nothing to do
}
