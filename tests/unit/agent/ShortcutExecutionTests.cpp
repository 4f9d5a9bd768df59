// ShortcutExecutionTests.cpp - a shortcut run inside the agent: what the plug-in is asked, in which order,
// and which bezel comes up for each outcome.
#include "AgentTestSupport.h"

#include <AgentEvents.h>
#include <BezelWindow.h>
#include <ErrorBezel.h>
#include <KeyvaneAgentDelegate.h>

#include <KeyvaneIdentifiers.h>
#include <PluginList.h>
#include <ShortcutKeys.h>
#include <ShortcutList.h>
#include <ShortcutPrefs.h>
#include <TempHome.h>

#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

using agenttest::cfString;
using agenttest::utf8;

// The real delegate with the fields a run reads opened up.
class ExecutingDelegate : public KeyvaneAgentDelegate {
  public:
    using KeyvaneAgentDelegate::mLoadedPluginChain;
    using KeyvaneAgentDelegate::mPluginList;
    using KeyvaneAgentDelegate::mShortcutList;
    using KeyvaneAgentDelegate::mUnloadablePluginList;
};

// The log the test plug-in writes; the bezels are written into it too, so the order shows.
fs::path sLogPath;

// The file is reopened in append mode for each line. Lines written by the test and by the plug-in,
// which logs to the same path through KEYVANE_TEST_PLUGIN_LOG, therefore interleave in the order
// they happen.
void appendToLog(const std::string& line) {
    std::ofstream(sLogPath, std::ios::app) << line << "\n";
}

// Stands in for the bezel window: one line per bezel the agent would put up.
void recordBezel(CFStringRef text, CFStringRef auxiliaryAppName, CFStringRef imageName,
                 CFStringRef subfolder) {
    // Produces lines such as "Bezel Bezel Images/Check Run". A null text prints as "<null>", which
    // the "no name" case relies on.
    appendToLog("Bezel " + utf8(subfolder) + "/" + utf8(imageName) + " " + utf8(text) +
                (auxiliaryAppName ? " in " + utf8(auxiliaryAppName) : ""));
}

// Test plug-ins are bundles named <name>.plugin under the test-plugins folder of the test bundle
// directory.
fs::path testPlugin(const std::string& name) {
    return testsupport::bundleDir() / "test-plugins" / (name + ".plugin");
}

// One shortcut record; a field left out is absent from the record.
struct Shortcut {
    // The defaults describe the CommandScript plug-in's top-level command "Run". A field set to
    // std::nullopt leaves its key out of the record.
    std::optional<std::string> plugin = "CommandScript.plugin";
    std::optional<std::string> submenu = "/";
    std::optional<std::string> name = "Run";
};

class ShortcutExecution : public ::testing::Test {
  protected:
    void SetUp() override {
        // No display: no front application, so the plug-in is always asked with the empty context.
        if (const char* display = std::getenv("DISPLAY"))
            savedDisplay = display;
        // The previous DISPLAY value is kept in savedDisplay so that TearDown can put it back.
        unsetenv("DISPLAY");
        sLogPath = home.root() / "plugin.log";
        setenv("KEYVANE_TEST_PLUGIN_LOG", sLogPath.c_str(), 1);
        // The CommandScript plug-in builds its menu from this file, which setCommands rewrites for
        // each test.
        setenv("KEYVANE_TEST_COMMAND_SCRIPT", (home.root() / "commands.txt").c_str(), 1);
        // Routing bezels into the log is what lets the tests check their order relative to the
        // plug-in's calls.
        sAgentBezelPresenter = recordBezel;

        // The plug-in list holds bundle URLs. A shortcut's plug-in name is looked up among these,
        // so only NullFactory and CommandScript can be found.
        CFRetainPtr<CFMutableArrayRef> plugins =
            adoptCF(CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
        for (const char* name : {"NullFactory", "CommandScript"}) {
            CFRetainPtr<CFURLRef> url = adoptCF(CFURLCreateWithFileSystemPath(
                kCFAllocatorDefault, cfString(testPlugin(name).string()).get(), kCFURLPOSIXPathStyle, true));
            CFArrayAppendValue(plugins.get(), url.get());
        }
        delegate.mPluginList = plugins;
        // The bezel switch is on ("Check") by default, so the success bezel appears unless a test
        // changes it.
        setBezelImage(CFSTR("Check"));
    }

    // Global state changed in SetUp (the presenter and the environment variables) is restored so
    // that later tests see the real agent.
    void TearDown() override {
        sAgentBezelPresenter = ShowBezelWindow;
        unsetenv("KEYVANE_TEST_PLUGIN_LOG");
        unsetenv("KEYVANE_TEST_COMMAND_SCRIPT");
        if (savedDisplay)
            setenv("DISPLAY", savedDisplay->c_str(), 1);
        // Loaded plug-ins stay for the agent's life; the test gives their instances back to stay leak-free.
        for (LoadedPlugin* loaded = delegate.mLoadedPluginChain; loaded; loaded = loaded->next)
            (*loaded->interface)->Release(loaded->interface);
    }

    // A null value removes the key from the domain. Synchronizing makes the change visible to the
    // agent's own read of the preference.
    static void setBezelImage(CFPropertyListRef value) {
        CFPreferencesSetAppValue(kBezelImageKey, value, kKeyvaneIdentifier);
        CFPreferencesAppSynchronize(kKeyvaneIdentifier);
    }

    // Records are built by hand rather than through AddShortcut, so a Shortcut field can be
    // missing entirely from its dictionary.
    void setShortcuts(const std::vector<Shortcut>& shortcuts) {
        CFRetainPtr<CFMutableArrayRef> list =
            adoptCF(CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
        for (const Shortcut& shortcut : shortcuts) {
            CFRetainPtr<CFMutableDictionaryRef> record = adoptCF(CFDictionaryCreateMutable(
                kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
            if (shortcut.plugin)
                CFDictionarySetValue(record.get(), kShortcutPluginKey, cfString(*shortcut.plugin).get());
            if (shortcut.submenu)
                CFDictionarySetValue(record.get(), kShortcutSubmenuKey, cfString(*shortcut.submenu).get());
            if (shortcut.name)
                CFDictionarySetValue(record.get(), kShortcutNameKey, cfString(*shortcut.name).get());
            CFArrayAppendValue(list.get(), record.get());
        }
        // This replaces the delegate's list directly. handleShortcutEvent indexes into this array.
        delegate.mShortcutList = list;
    }

    void setCommands(const std::string& script) {
        testsupport::writeFile(home.root() / "commands.txt", script);
    }

    // What happened since the last call.
    std::string takeLog() {
        // A missing log means nothing was written. Removing the file makes the next call return
        // only newer lines.
        std::string log = fs::exists(sLogPath) ? testsupport::readFile(sLogPath) : "";
        fs::remove(sLogPath);
        return log;
    }

    testsupport::TempHome home;
    ExecutingDelegate delegate;
    std::optional<std::string> savedDisplay;
};

// Removes the "Bezel ..." lines: what the plug-in alone saw.
std::string withoutBezels(const std::string& log) {
    std::string out;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        std::string line = log.substr(start, end - start + 1);
        if (line.rfind("Bezel ", 0) != 0)
            out += line;
        // A final line without a newline ends the loop at the string's end.
        start = end == std::string::npos ? log.size() : end + 1;
    }
    return out;
}

} // namespace

// The number after "item" is what HandleSelection reports. Shortcut 0 finds "Deep" two submenus
// down (item 3), shortcut 1 finds "Run" in /Tools (item 2), and the default shortcut finds the
// top-level "Run" (item 1).
TEST_F(ShortcutExecution, RunsTheCommandOfItsSubmenuAfterTheBezelAndLoadsThePluginOnce) {
    setCommands("item 1 0 Run\n"
                "submenu Tools\n"
                "item 2 0 Run\n"
                "submenu More\n"
                "item 3 0 Deep\n"
                "end\n"
                "end\n");
    setShortcuts({{.submenu = "/Tools/More", .name = "Deep"}, {.submenu = "/Tools"}, {}});

    delegate.handleShortcutEvent(0);
    // Factory appears only on the first press. The bezel comes after ExamineContext but before
    // HandleSelection, and PostMenuCleanup closes each run.
    EXPECT_EQ(takeLog(), "Factory\n"
                         "ExamineContext null\n"
                         "Bezel Bezel Images/Check Deep\n"
                         "HandleSelection 3 null\n"
                         "PostMenuCleanup\n");

    // Later presses reuse the plug-in already loaded, so no new Factory line appears.
    delegate.handleShortcutEvent(1);
    delegate.handleShortcutEvent(2);
    EXPECT_EQ(takeLog(), "ExamineContext null\n"
                         "Bezel Bezel Images/Check Run\n"
                         "HandleSelection 2 null\n"
                         "PostMenuCleanup\n"
                         "ExamineContext null\n"
                         "Bezel Bezel Images/Check Run\n"
                         "HandleSelection 1 null\n"
                         "PostMenuCleanup\n");
    // After three runs of the same plug-in, the chain still holds a single loaded entry.
    ASSERT_NE(delegate.mLoadedPluginChain, nullptr);
    EXPECT_EQ(delegate.mLoadedPluginChain->next, nullptr);
}

// The first command whose name matches wins (7, not 8). A submenu with the matching name is
// skipped. Attributes 0x1 and 0x40 do not stop a command from running.
TEST_F(ShortcutExecution, TheFirstOfTwoEqualCommandsRunsAndADisabledOneRunsToo) {
    struct Case {
        const char* commands;
        const char* handled;
    } cases[] = {
        {"item 7 0 Run\nitem 8 0 Run\n", "HandleSelection 7 null\n"},
        {"submenu Run\nitem 5 0 Other\nend\nitem 6 0 Run\n",
         "HandleSelection 6 null\n"},                                 // a submenu is no command
        {"item 9 0x1 Run\n", "HandleSelection 9 null\n"},             // disabled
        {"separator\nitem 4 0x40 Run\n", "HandleSelection 4 null\n"}, // a separator's attribute
    };
    // One default shortcut serves every case. Only the command script changes between runs, and
    // the plug-in stays loaded.
    setShortcuts({{}});
    for (const Case& c : cases) {
        setCommands(c.commands);
        delegate.handleShortcutEvent(0);
        std::string log = takeLog();
        EXPECT_NE(log.find(c.handled), std::string::npos) << c.commands << log;
    }
}

// Outcomes: a plug-in name matched case-sensitively, a missing plug-in, a missing name or a
// missing path gives CannotFind without calling the plug-in. NullFactory gives CannotLoad. A
// failing ExamineContext gives PluginError with no success bezel and no cleanup. A failing
// HandleSelection shows the success bezel first and PluginError after cleanup. No matching command
// gives NotActive after cleanup.
TEST_F(ShortcutExecution, EachFailureShowsItsPictureAndNothingWhileTheBezelImageIsOff) {
    struct Case {
        const char* what;
        Shortcut shortcut;
        const char* commands;
        const char* expected;
    } cases[] = {
        {"found",
         {},
         "item 1 0 Run\n",
         "Factory\nExamineContext null\nBezel Bezel Images/Check Run\nHandleSelection 1 "
         "null\nPostMenuCleanup\n"},
        {"plug-in name in another case",
         {.plugin = "commandscript.plugin"},
         "item 1 0 Run\n",
         "Bezel Error Bezels/CannotFind Run\n"},
        {"plug-in not installed",
         {.plugin = "Missing.plugin"},
         "item 1 0 Run\n",
         "Bezel Error Bezels/CannotFind Run\n"},
        {"no plug-in name",
         {.plugin = std::nullopt},
         "item 1 0 Run\n",
         "Bezel Error Bezels/CannotFind Run\n"},
        {"no submenu path",
         {.submenu = std::nullopt},
         "item 1 0 Run\n",
         "Bezel Error Bezels/CannotFind Run\n"},
        // Chosen, but the bezel window shows nothing without text.
        {"no name", {.name = std::nullopt}, "item 1 0 Run\n", "Bezel Error Bezels/CannotFind <null>\n"},
        {"plug-in that cannot be loaded",
         {.plugin = "NullFactory.plugin"},
         "item 1 0 Run\n",
         "Bezel Error Bezels/CannotLoad Run\n"},
        {"ExamineContext fails",
         {},
         "item 1 0 Run\nstatus -50\n",
         "Factory\nExamineContext null\nBezel Error Bezels/PluginError Run\n"},
        {"the command fails",
         {},
         "item 1 0 Run\nhandle-status -10000\n",
         "Factory\nExamineContext null\nBezel Bezel Images/Check Run\nHandleSelection 1 "
         "null\nPostMenuCleanup\n"
         "Bezel Error Bezels/PluginError Run\n"},
        {"command not offered",
         {},
         "item 1 0 Other\n",
         "Factory\nExamineContext null\nPostMenuCleanup\nBezel Error Bezels/NotActive Run\n"},
        {"command in another submenu",
         {},
         "submenu Tools\nitem 1 0 Run\nend\n",
         "Factory\nExamineContext null\nPostMenuCleanup\nBezel Error Bezels/NotActive Run\n"},
        {"no commands at all",
         {},
         "",
         "Factory\nExamineContext null\nPostMenuCleanup\nBezel Error Bezels/NotActive Run\n"},
    };

    // A number stored under the bezel key is a value of the wrong type. kKeyvaneVersion only
    // supplies its bytes here.
    CFRetainPtr<CFNumberRef> notAString =
        adoptCF(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &kKeyvaneVersion));
    struct Switch {
        const char* what;
        CFPropertyListRef value;
    } switches[] = {{"a picture", CFSTR("Check")}, {"absent", nullptr}, {"not a string", notAString.get()}};

    // Every case is run under every switch value. Only the first switch shows bezels, and then
    // error bezels are suppressed too.
    for (const Switch& bezelSwitch : switches) {
        for (const Case& c : cases) {
            // A fresh delegate each time, so that each run loads its plug-in anew.
            for (LoadedPlugin* loaded = delegate.mLoadedPluginChain; loaded; loaded = loaded->next)
                (*loaded->interface)->Release(loaded->interface);
            // Freeing the chain and resetting the pointer makes the next press load the plug-in
            // again, so each expected log starts with Factory.
            ReleaseLoadedPluginChain(delegate.mLoadedPluginChain);
            delegate.mLoadedPluginChain = nullptr;

            setBezelImage(bezelSwitch.value);
            setShortcuts({c.shortcut});
            setCommands(c.commands);
            // The load failure is reported on stdout, so stdout is captured around the press.
            testing::internal::CaptureStdout();
            delegate.handleShortcutEvent(0);
            std::string output = testing::internal::GetCapturedStdout();

            std::string expected =
                bezelSwitch.value == CFSTR("Check") ? c.expected : withoutBezels(c.expected);
            EXPECT_EQ(takeLog(), expected) << c.what << ", BEZEL_IMAGE " << bezelSwitch.what;
            // The stdout message is expected exactly for the CannotLoad case, and under every
            // switch, because it does not depend on bezels.
            bool cannotLoad = std::string(c.expected).find("CannotLoad") != std::string::npos;
            EXPECT_EQ(output.find("Keyvane Agent->ExecuteCMPlugin. Could not load the plugin\n") !=
                          std::string::npos,
                      cannotLoad)
                << c.what << ": " << output;
        }
    }
}

// A plug-in that runs the run loop inside ExamineContext lets the agent's control port deliver a
// reload meanwhile: the list the run's shortcut came from is replaced and freed, and the run goes on
// with the names it had.
TEST_F(ShortcutExecution, AReloadDuringTheRunLeavesTheRunsShortcutIntact) {
    // "spin" makes the plug-in run the run loop inside ExamineContext, which is how the reload
    // below gets delivered in the middle of the run.
    setCommands("submenu Tools\nitem 4 0 Sort lines\nend\nspin\n");
    setShortcuts({{.plugin = "CommandScript.plugin", .submenu = "/Tools", .name = "Sort lines"}});
    // The stored list differs from the one in memory, so a reload visibly replaces the shortcut
    // list.
    CFRetainPtr<CFMutableArrayRef> stored = adoptCF(CreateShortcutList());
    AddShortcut(stored.get(), CFSTR("Other.plugin"), CFSTR("/"), CFSTR("Something else"), CFSTR("a"), 0, 0,
                false);
    SaveShortcutsToPrefs(kKeyvaneIdentifier, kShortcutListKey, stored.get());
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);

    // What the control port's source does when message 1 arrives, then the plug-in's wait ends.
    CFRetainPtr<CFRunLoopTimerRef> reloadArrives = adoptCF(CFRunLoopTimerCreate(
        kCFAllocatorDefault, CFAbsoluteTimeGetCurrent(), 0, 0, 0,
        [](CFRunLoopTimerRef, void*) {
            // The timer is one-shot and due at once. It fires during the plug-in's spin, performs
            // the reload, logs it, and stops the run loop so the plug-in's wait ends.
            KeyvaneAgentListenerProc(nullptr, kKeyvaneAgentReloadMessage, nullptr, nullptr);
            appendToLog("Reloaded");
            CFRunLoopStop(CFRunLoopGetCurrent());
        },
        nullptr));
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), reloadArrives.get(), kCFRunLoopDefaultMode);

    delegate.handleShortcutEvent(0);
    // Invalidating the timer keeps it from firing on a later run-loop pass if it has not fired
    // yet.
    CFRunLoopTimerInvalidate(reloadArrives.get());

    // "Reloaded" comes before "Spun". The bezel text and item 4 still come from the replaced
    // list's entry, which shows the run kept its own copy of the names.
    EXPECT_EQ(takeLog(), "Factory\n"
                         "ExamineContext null\n"
                         "Reloaded\n"
                         "Spun\n"
                         "Bezel Bezel Images/Check Sort lines\n"
                         "HandleSelection 4 null\n"
                         "PostMenuCleanup\n");
    ASSERT_TRUE(delegate.mShortcutList);
    EXPECT_EQ(CFArrayGetCount(delegate.mShortcutList.get()), 1);
    // FetchShortcutMenuItemData reads the plug-in name of entry 0. A null pointer skips a field.
    CFStringRef plugin = nullptr;
    FetchShortcutMenuItemData(delegate.mShortcutList.get(), 0, &plugin, nullptr, nullptr, nullptr);
    EXPECT_EQ(utf8(plugin), "Other.plugin") << "the reload took effect";
}

// A plug-in whose bundle is installed but broken is not "missing": the press says it cannot be loaded.
TEST_F(ShortcutExecution, ABrokenBundleShowsCannotLoadAndSaysWhy) {
    // The broken bundles are copied into the temporary home's contextual-menu-items folder, and
    // BuildCMPluginList is then built from that home.
    fs::path folder = home.dataHome() / "contextual-menu-items";
    fs::create_directories(folder);
    for (const char* name : {"BrokenInfo.plugin", "NoExecutable.plugin"})
        fs::copy(fs::path(KEYVANE_BROKEN_BUNDLES_DIR) / name, folder / name, fs::copy_options::recursive);
    CFRetainPtr<CFMutableArrayRef> unloadable =
        adoptCF(CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
    testing::internal::CaptureStdout();
    // Bundles that fail to load are collected in unloadable. The build's own stdout output is
    // discarded.
    delegate.mPluginList = adoptCF(static_cast<CFArrayRef>(BuildCMPluginList(unloadable.get())));
    testing::internal::GetCapturedStdout();
    // The unloadable list is what makes a broken bundle report CannotLoad with its reason instead
    // of CannotFind.
    delegate.mUnloadablePluginList = unloadable;
    setCommands("item 1 0 Run\n");
    setShortcuts(
        {{.plugin = "BrokenInfo.plugin"}, {.plugin = "NoExecutable.plugin"}, {.plugin = "Missing.plugin"}});

    struct Case {
        UInt32 index;
        std::string line; // empty: none
        const char* bezel;
    } cases[] = {
        {0,
         "Keyvane Agent->HandleShortcutEvent. " + (folder / "BrokenInfo.plugin").string() +
             ": its Contents/Info.plist is missing or is not a property list\n",
         "Bezel Error Bezels/CannotLoad Run\n"},
        {1,
         "Keyvane Agent->HandleShortcutEvent. " + (folder / "NoExecutable.plugin").string() +
             ": its executable Contents/MacOS/NoExecutable is missing\n",
         "Bezel Error Bezels/CannotLoad Run\n"},
        {2, "", "Bezel Error Bezels/CannotFind Run\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        testing::internal::CaptureStdout();
        delegate.handleShortcutEvent(c.index);
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(takeLog(), c.bezel);
        if (c.line.empty()) {
            EXPECT_EQ(output, "");
        } else {
            // A broken bundle prints its reason first, then the generic load failure line.
            EXPECT_EQ(output, c.line + "Keyvane Agent->ExecuteCMPlugin. Could not load the plugin\n");
        }
    }
    EXPECT_EQ(delegate.mLoadedPluginChain, nullptr) << "nothing was loaded";
}

// Three presses are tried: one with no list at all, one just past a one-entry list, and one at the
// largest UInt32. None of them logs, shows a bezel, or loads anything.
TEST_F(ShortcutExecution, AnIndexOutsideTheListDoesNothing) {
    setCommands("item 1 0 Run\n");
    delegate.handleShortcutEvent(0); // no list yet
    setShortcuts({{}});
    delegate.handleShortcutEvent(1);
    delegate.handleShortcutEvent(0xFFFFFFFFu);
    EXPECT_EQ(takeLog(), "");
    EXPECT_EQ(delegate.mLoadedPluginChain, nullptr);
}

TEST_F(ShortcutExecution, NoPluginURLDoesNothing) {
    setCommands("item 1 0 Run\n");
    CFRetainPtr<CFURLRef> root =
        adoptCF(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, CFSTR("/"), kCFURLPOSIXPathStyle, true));
    // Without a plug-in URL the run stops before asking anything or showing any bezel.
    delegate.executeCMPlugin(nullptr, root.get(), CFSTR("Run"), false);
    EXPECT_EQ(takeLog(), "");
}

// No bezel appears without an image name. The name passed in is used, not the value stored under
// the bezel key.
TEST(ShowErrorWindow, NeedsAnImageNameAndTheBezelSwitch) {
    testsupport::TempHome home;
    SetKeyvaneIdentifiers();
    // The variable is static so that the capture-less lambda, which can be stored as a plain
    // function pointer, can append to it.
    static std::string shown;
    sAgentBezelPresenter = [](CFStringRef text, CFStringRef, CFStringRef image, CFStringRef folder) {
        shown += utf8(folder) + "/" + utf8(image) + " " + utf8(text) + "\n";
    };
    CFPreferencesSetAppValue(kBezelImageKey, CFSTR("Star"), kKeyvaneIdentifier);
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);
    ShowErrorWindow(CFSTR("Run"), nullptr);
    ShowErrorWindow(CFSTR("Run"), CFSTR("NotActive")); // the switch's own picture is not used
    EXPECT_EQ(shown, "Error Bezels/NotActive Run\n");

    // Another process (the configuration application) turns the bezels off: seen at the next call.
    shown.clear();
    // Writing the plist file directly stands for another process's change. A boolean true under
    // BEZEL_IMAGE turns the bezel off, and the next call re-reads the value.
    fs::path file = home.configHome() / "preferences" / (utf8(kKeyvaneIdentifier) + ".plist");
    testsupport::writeFile(file,
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<plist version=\"1.0\"><dict><key>BEZEL_IMAGE</key><true/></dict></plist>\n");
    ShowErrorWindow(CFSTR("Run"), CFSTR("NotActive"));
    EXPECT_EQ(shown, "");
    sAgentBezelPresenter = ShowBezelWindow;
}
