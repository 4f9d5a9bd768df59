// PreferencesTests.cpp - application preferences on real files in a temporary home.
#include "SamplePropertyLists.h"

#include <TempHome.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace storagetest;
namespace fs = std::filesystem;

namespace {

// The domain's file is this ID plus .plist in the preferences folder.
const CFStringRef kDomain = CFSTR("org.keyvane.tests.storage");

// Each test gets a fresh TempHome, so preferences land under its config home and every path here
// is derived from it.
class Preferences : public ::testing::Test {
  protected:
    fs::path folder() const { return home.configHome() / "preferences"; }
    fs::path domainFile() const { return folder() / "org.keyvane.tests.storage.plist"; }

    // What libplist's own tool reads from the domain file, as XML.
    std::string readWithPlistutil() const {
        // Converts the domain file to XML and returns the tool's output.
        return testsupport::runCommand("plistutil -i '" + domainFile().string() + "' -f xml");
    }

    // Makes the domain file with libplist's own tool from XML text, in the given form.
    void writeWithPlistutil(const std::string& xml, const char* form) const {
        // plistutil converts file to file, so the XML goes to a source file first; the form is
        // "xml" or "bin".
        auto source = home.root() / "source.xml";
        testsupport::writeFile(source, xml);
        fs::create_directories(folder());
        testsupport::runCommand("plistutil -i '" + source.string() + "' -o '" + domainFile().string() +
                                "' -f " + form);
    }

    // The copy is adopted so the test never releases it by hand.
    CFRetainPtr<CFPropertyListRef> value(CFStringRef key, CFStringRef domain = kDomain) {
        return adoptCF(CFPreferencesCopyAppValue(key, domain));
    }

    // The home is a fixture member so it lives for the whole test.
    testsupport::TempHome home;
};

// A sample domain with an array of dictionaries, an integer and a false boolean, used by the read
// tests in both forms.
const char* kShortcutsXML = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>CM_SHORTCUTS</key>
	<array>
		<dict>
			<key>NAME</key><string>Open in Terminal</string>
			<key>KEYCODE</key><integer>17</integer>
			<key>PREFERS_TEXT_CONTEXT</key><false/>
		</dict>
	</array>
	<key>VERSION</key><integer>2</integer>
</dict>
</plist>
)";

} // namespace

// Values reach the file only at synchronise, as XML that plistutil parses, with the characters < >
// & escaped.
TEST_F(Preferences, ValuesOfEveryTypeAreWrittenAsXMLThatPlistutilReads) {
    auto tree = makeEveryTypeDictionary();
    CFPreferencesSetAppValue(CFSTR("tree"), tree.get(), kDomain);
    CFPreferencesSetAppValue(CFSTR("VERSION"), number(2).get(), kDomain);
    EXPECT_FALSE(fs::exists(domainFile())) << "nothing is written before synchronising";
    ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain));

    // The first five bytes show the XML form rather than binary.
    std::string head = testsupport::readFile(domainFile()).substr(0, 5);
    EXPECT_EQ(head, "<?xml");
    std::string xml = readWithPlistutil();
    EXPECT_NE(xml.find("<key>VERSION</key>"), std::string::npos);
    // The sample tree holds -5 and a string containing < > &, which must appear escaped in the
    // XML.
    EXPECT_NE(xml.find("<integer>-5</integer>"), std::string::npos);
    EXPECT_NE(xml.find("a &lt;tag&gt; &amp;"), std::string::npos);

    // A fresh process sees the same tree: the file read back whole equals what was set.
    auto file = adoptCF(CFPropertyListCreateWithData(
        nullptr, makeData(testsupport::readFile(domainFile())).get(), 0, nullptr, nullptr));
    ASSERT_TRUE(file);
    EXPECT_TRUE(
        CFEqual(CFDictionaryGetValue(static_cast<CFDictionaryRef>(file.get()), CFSTR("tree")), tree.get()));
    EXPECT_TRUE(CFEqual(value(CFSTR("tree")).get(), tree.get()));
}

// Files in both plistutil forms load on synchronise, including nested records and the typed
// integer read of VERSION.
TEST_F(Preferences, FilesMadeByPlistutilAreReadInBothForms) {
    for (const char* form : {"xml", "bin"}) {
        SCOPED_TRACE(form);
        writeWithPlistutil(kShortcutsXML, form);
        // A synchronise with nothing pending still reloads the file.
        ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain)) << "rereads the domain";
        auto shortcuts = value(CFSTR("CM_SHORTCUTS"));
        ASSERT_EQ(CFGetTypeID(shortcuts.get()), CFArrayGetTypeID());
        auto record =
            static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(shortcuts.get()), 0));
        EXPECT_TRUE(CFEqual(CFDictionaryGetValue(record, CFSTR("NAME")), CFSTR("Open in Terminal")));
        // The boolean is compared by pointer, since kCFBooleanFalse is the single false object.
        EXPECT_EQ(CFDictionaryGetValue(record, CFSTR("PREFERS_TEXT_CONTEXT")), kCFBooleanFalse);
        Boolean valid = false;
        EXPECT_EQ(CFPreferencesGetAppIntegerValue(CFSTR("VERSION"), kDomain, &valid), 2);
        EXPECT_TRUE(valid);
    }
}

// Setting null removes the key from the cache at once and from the file at the next synchronise,
// leaving the other keys.
TEST_F(Preferences, ANullValueRemovesTheKeyFromCacheAndFile) {
    writeWithPlistutil(kShortcutsXML, "bin");
    CFPreferencesSetAppValue(CFSTR("VERSION"), nullptr, kDomain);
    EXPECT_FALSE(value(CFSTR("VERSION")));
    EXPECT_TRUE(value(CFSTR("CM_SHORTCUTS")));
    ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain));
    std::string xml = readWithPlistutil();
    EXPECT_EQ(xml.find("VERSION"), std::string::npos);
    EXPECT_NE(xml.find("CM_SHORTCUTS"), std::string::npos);
    // Removing a key that is not there is harmless.
    CFPreferencesSetAppValue(CFSTR("never-set"), nullptr, kDomain);
    EXPECT_TRUE(CFPreferencesAppSynchronize(kDomain));
}

// The set value is copied, so the later append leaves the stored array with one element.
TEST_F(Preferences, StoredValuesAreCopiesThatLaterChangesDoNotReach) {
    auto list = adoptCF(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    CFArrayAppendValue(list.get(), CFSTR("first"));
    CFPreferencesSetAppValue(CFSTR("list"), list.get(), kDomain);
    CFArrayAppendValue(list.get(), CFSTR("second"));
    EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(value(CFSTR("list")).get())), 1);

    // A value that is not a property list is ignored.
    auto uuid = adoptCF(CFUUIDCreate(nullptr));
    // A value that is not a property list is dropped, so reading it back gives null.
    CFPreferencesSetAppValue(CFSTR("uuid"), uuid.get(), kDomain);
    EXPECT_FALSE(value(CFSTR("uuid")));
}

// The cases are unparseable bytes, a binary list cut to 40 bytes, and valid lists whose root is
// not a dictionary. Each reads as empty and stays as it is until a write moves it to .corrupt and
// writes a fresh file.
TEST_F(Preferences, DamagedOrWrongRootFilesReadAsEmptyAndAreMovedAsideOnlyOnWrite) {
    auto binary = adoptCF(CFPropertyListCreateData(nullptr, makeEveryTypeDictionary().get(),
                                                   kCFPropertyListBinaryFormat_v1_0, 0, nullptr));
    std::string truncated = bytesOf(binary.get()).substr(0, 40);
    const std::string damagedFiles[] = {
        "garbage \x01\x02",
        truncated,
        "<plist><array><string>a list, not a dictionary</string></array></plist>",
        "<plist><string>just a string</string></plist>",
    };
    for (auto& contents : damagedFiles) {
        // A new home per case keeps one case's .corrupt file from affecting the next.
        testsupport::TempHome freshHome;
        auto path = freshHome.configHome() / "preferences/org.keyvane.tests.storage.plist";
        testsupport::writeFile(path, contents);

        EXPECT_FALSE(value(CFSTR("CM_SHORTCUTS")));
        EXPECT_FALSE(CFPreferencesCopyKeyList(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
        // With no change pending, synchronise succeeds without writing, so the damaged bytes stay
        // in place.
        ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain)) << "nothing pending: nothing written";
        EXPECT_EQ(testsupport::readFile(path), contents);
        EXPECT_FALSE(fs::exists(path.string() + ".corrupt"));

        CFPreferencesSetAppValue(CFSTR("VERSION"), number(2).get(), kDomain);
        ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain));
        // The write first moves the damaged file aside, then writes the new one in its place.
        EXPECT_EQ(testsupport::readFile(path.string() + ".corrupt"), contents) << "the user's file is kept";
        EXPECT_EQ(CFPreferencesGetAppIntegerValue(CFSTR("VERSION"), kDomain, nullptr), 2);
    }
}

// What the damaged-file call-back was told, one line per call: "damaged -> kept" (kept "-" when left).
struct DamageReports {
    // One entry per call of record, in call order.
    std::vector<std::string> lines;
    // Registers record with this object as info; setAsideWhenRead decides whether merely reading a
    // damaged file moves it aside.
    DamageReports(bool setAsideWhenRead) {
        CFPreferencesSetDamagedFileCallBack(record, this, setAsideWhenRead);
    }
    // Unregisters so that later tests never reach a destroyed object.
    ~DamageReports() { CFPreferencesSetDamagedFileCallBack(nullptr, nullptr, false); }
    static void record(CFStringRef applicationID, CFStringRef damaged, CFStringRef kept, void* info) {
        auto text = [](CFStringRef string) {
            // The buffer starts as "-", so a null string, meaning nothing was kept, prints as "-".
            char buffer[4096] = "-";
            if (string)
                CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
            return std::string(buffer);
        };
        static_cast<DamageReports*>(info)->lines.push_back(text(applicationID) + ": " + text(damaged) +
                                                           " -> " + text(kept));
    }
};

// With set-aside off, three synchronises over one damaged file give a single report. New damage
// gives another, and a write finally moves the file.
TEST_F(Preferences, AReaderIsToldOnceOfADamagedFileItLeavesInPlace) {
    DamageReports reports(false);
    fs::create_directories(folder());
    testsupport::writeFile(domainFile(), "garbage");
    const std::string told = "org.keyvane.tests.storage: " + domainFile().string() + " -> -";
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain));
    EXPECT_EQ(reports.lines, std::vector<std::string>{told}) << "one report for one damaged file";
    EXPECT_EQ(testsupport::readFile(domainFile()), "garbage") << "a reader moves nothing";

    // Damaged again in another way: told again.
    testsupport::writeFile(domainFile(), "other garbage, longer");
    ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain));
    EXPECT_EQ(reports.lines, (std::vector<std::string>{told, told}));

    // The write keeps the file aside and tells where.
    CFPreferencesSetAppValue(CFSTR("k"), CFSTR("v"), kDomain);
    ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain));
    ASSERT_EQ(reports.lines.size(), 3u);
    EXPECT_EQ(reports.lines[2], "org.keyvane.tests.storage: " + domainFile().string() + " -> " +
                                    domainFile().string() + ".corrupt");
    EXPECT_EQ(testsupport::readFile(domainFile().string() + ".corrupt"), "other garbage, longer");
}

// With set-aside on, the first read renames the file to .corrupt and reports it. The second
// synchronise finds no file and reports nothing.
TEST_F(Preferences, TheOwnerOfADomainKeepsADamagedFileAsideAsSoonAsItReadsIt) {
    DamageReports reports(true);
    fs::create_directories(folder());
    testsupport::writeFile(domainFile(), "<plist><string>not a dictionary</string></plist>");
    ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain));
    ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain));
    EXPECT_EQ(reports.lines, std::vector<std::string>{"org.keyvane.tests.storage: " + domainFile().string() +
                                                      " -> " + domainFile().string() + ".corrupt"});
    EXPECT_FALSE(fs::exists(domainFile()));
    EXPECT_EQ(testsupport::readFile(domainFile().string() + ".corrupt"),
              "<plist><string>not a dictionary</string></plist>");

    // A valid file is never reported nor moved.
    CFPreferencesSetAppValue(CFSTR("k"), CFSTR("v"), kDomain);
    ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain));
    ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain));
    EXPECT_EQ(reports.lines.size(), 1u);
    EXPECT_TRUE(fs::exists(domainFile()));
}

// An existing .corrupt copy is kept, and the next one goes to .corrupt.1.
TEST_F(Preferences, AnEarlierCorruptCopyIsNotOverwritten) {
    fs::create_directories(folder());
    testsupport::writeFile(domainFile().string() + ".corrupt", "first damage");
    testsupport::writeFile(domainFile(), "second damage");
    CFPreferencesSetAppValue(CFSTR("k"), CFSTR("v"), kDomain);
    ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain));
    EXPECT_EQ(testsupport::readFile(domainFile().string() + ".corrupt"), "first damage");
    EXPECT_EQ(testsupport::readFile(domainFile().string() + ".corrupt.1"), "second damage");
}

// A folder at the file's path makes synchronise fail without replacing it, and the change stays in
// the process cache.
TEST_F(Preferences, AFileThatCannotBeReadIsNeverReplaced) {
    fs::create_directories(domainFile() / "inside");
    CFPreferencesSetAppValue(CFSTR("k"), CFSTR("v"), kDomain);
    EXPECT_FALSE(CFPreferencesAppSynchronize(kDomain));
    EXPECT_TRUE(fs::is_directory(domainFile() / "inside"));
    EXPECT_TRUE(value(CFSTR("k"))) << "the change stays pending in the process";
}

// The typed getters return 0 or false, with valid false, when the stored value has the wrong type.
// An integer 7 still reads as boolean true.
TEST_F(Preferences, WrongTypesLoadAsAbsentInTheTypedGetters) {
    writeWithPlistutil(R"(<plist><dict>
        <key>text</key><string>12</string>
        <key>flag</key><true/>
        <key>count</key><integer>7</integer>
        <key>ratio</key><real>0.5</real>
    </dict></plist>)",
                       "xml");
    struct Case {
        const char* key;
        CFIndex integer;
        bool integerValid;
        Boolean boolean;
        bool booleanValid;
    } cases[] = {
        {"text", 0, false, false, false},
        {"flag", 0, false, true, true},
        {"count", 7, true, true, true},
        {"missing", 0, false, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto key = string(c.key);
        // valid starts opposite to the expectation, so each check proves the getter wrote it.
        Boolean valid = !c.integerValid;
        EXPECT_EQ(CFPreferencesGetAppIntegerValue(key.get(), kDomain, &valid), c.integer);
        EXPECT_EQ(valid, c.integerValid);
        valid = !c.booleanValid;
        EXPECT_EQ(CFPreferencesGetAppBooleanValue(key.get(), kDomain, &valid), c.boolean);
        EXPECT_EQ(valid, c.booleanValid);
    }
}

TEST_F(Preferences, ApplicationIDsThatCouldLeaveTheFolderAreRefused) {
    // Empty names, dot names, hidden names and names with slashes are refused. A set is ignored,
    // reads give null, synchronise fails, and nothing is created.
    for (const char* unsafe : {"", "..", ".", ".hidden", "a/b", "../escape", "/etc/passwd"}) {
        SCOPED_TRACE(unsafe);
        auto appID = string(unsafe);
        CFPreferencesSetAppValue(CFSTR("k"), CFSTR("v"), appID.get());
        EXPECT_FALSE(value(CFSTR("k"), appID.get()));
        EXPECT_FALSE(CFPreferencesAppSynchronize(appID.get()));
    }
    EXPECT_FALSE(value(CFSTR("k"), nullptr));
    EXPECT_FALSE(CFPreferencesAppSynchronize(nullptr));
    EXPECT_FALSE(fs::exists(folder())) << "nothing was written anywhere";
    EXPECT_FALSE(fs::exists(home.root() / "escape.plist"));
}

// Current user with any host is the plain application domain, current host is a separate domain
// kept under ByHost, and any user is refused.
TEST_F(Preferences, KeyListAndTheOtherUsersAndHosts) {
    EXPECT_FALSE(CFPreferencesCopyKeyList(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    CFPreferencesSetValue(CFSTR("a"), CFSTR("1"), kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    CFPreferencesSetValue(CFSTR("b"), CFSTR("2"), kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
    auto keys = adoptCF(CFPreferencesCopyKeyList(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    ASSERT_TRUE(keys);
    EXPECT_EQ(CFArrayGetCount(keys.get()), 2);
    EXPECT_TRUE(CFArrayContainsValue(keys.get(), CFRangeMake(0, 2), CFSTR("a")));

    // The per-host domain is separate and has its own file.
    CFPreferencesSetValue(CFSTR("a"), CFSTR("host"), kDomain, kCFPreferencesCurrentUser,
                          kCFPreferencesCurrentHost);
    EXPECT_TRUE(CFEqual(
        adoptCF(CFPreferencesCopyValue(CFSTR("a"), kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost))
            .get(),
        CFSTR("1")));
    EXPECT_TRUE(CFEqual(adoptCF(CFPreferencesCopyValue(CFSTR("a"), kDomain, kCFPreferencesCurrentUser,
                                                       kCFPreferencesCurrentHost))
                            .get(),
                        CFSTR("host")));
    ASSERT_TRUE(CFPreferencesSynchronize(kDomain, kCFPreferencesCurrentUser, kCFPreferencesCurrentHost));
    EXPECT_TRUE(fs::is_directory(folder() / "ByHost"));
    // Synchronising one domain writes only that domain's file.
    EXPECT_FALSE(fs::exists(domainFile())) << "the any-host domain is still unsynchronised";

    // All users' domains are not served.
    CFPreferencesSetValue(CFSTR("a"), CFSTR("all"), kDomain, kCFPreferencesAnyUser, kCFPreferencesAnyHost);
    EXPECT_FALSE(
        adoptCF(CFPreferencesCopyValue(CFSTR("a"), kDomain, kCFPreferencesAnyUser, kCFPreferencesAnyHost)));
    EXPECT_FALSE(CFPreferencesSynchronize(kDomain, kCFPreferencesAnyUser, kCFPreferencesAnyHost));
}

TEST_F(Preferences, TheCurrentApplicationIsTheProgramsName) {
    // kCFPreferencesCurrentApplication resolves to the program name, storage_tests here.
    CFPreferencesSetAppValue(CFSTR("k"), CFSTR("v"), kCFPreferencesCurrentApplication);
    ASSERT_TRUE(CFPreferencesAppSynchronize(kCFPreferencesCurrentApplication));
    EXPECT_TRUE(fs::exists(folder() / "storage_tests.plist"));
}

// Each TempHome points the configuration at itself, so the second one starts without the first
// one's values.
TEST_F(Preferences, AnotherHomeIsAnotherSetOfDomains) {
    CFPreferencesSetAppValue(CFSTR("where"), CFSTR("first home"), kDomain);
    ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain));
    {
        testsupport::TempHome secondHome;
        EXPECT_FALSE(value(CFSTR("where")));
        CFPreferencesSetAppValue(CFSTR("where"), CFSTR("second home"), kDomain);
        ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain));
        EXPECT_TRUE(fs::exists(secondHome.configHome() / "preferences/org.keyvane.tests.storage.plist"));
    }
    // TempHome does not restore the variables; point them back at the first home.
    setenv("XDG_CONFIG_HOME", home.configHome().c_str(), 1);
    EXPECT_TRUE(CFEqual(value(CFSTR("where")).get(), CFSTR("first home")));
}

// After repeated writes only the domain file and its lock file remain.
TEST_F(Preferences, SynchronisingLeavesNoTemporaryFileBehind) {
    for (int i = 0; i < 3; ++i) {
        CFPreferencesSetAppValue(CFSTR("count"), number(i).get(), kDomain);
        ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain));
    }
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(folder()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"org.keyvane.tests.storage.plist",
                                               "org.keyvane.tests.storage.plist.lock"}));
}

// A synchronise without changes of our own skips an unchanged file; a file rewritten in place with the
// same size and its modification time put back must still be read again (only its change time moved).
TEST_F(Preferences, ASettledFileRewrittenInPlaceIsReadAgain) {
    // Builds a one-key domain whose value is the given word.
    auto xml = [](const char* word) {
        return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                           "<key>BEZEL_IMAGE</key><string>") +
               word + "</string></dict></plist>\n";
    };
    fs::create_directories(folder());
    testsupport::writeFile(domainFile(), xml("Star"));
    // Older than the file clock's tick, so its version is trusted from now on.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain));
    EXPECT_TRUE(CFEqual(value(CFSTR("BEZEL_IMAGE")).get(), CFSTR("Star")));
    // A second synchronise over an unchanged file still answers "Star".
    ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain));
    EXPECT_TRUE(CFEqual(value(CFSTR("BEZEL_IMAGE")).get(), CFSTR("Star")));

    struct stat before {};
    ASSERT_EQ(::stat(domainFile().c_str(), &before), 0);
    testsupport::writeFile(domainFile(), xml("Keys"));
    // The old access and modification times are put back. "Star" and "Keys" are both four letters,
    // so the size is unchanged too and only the change time reveals the rewrite.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, domainFile().c_str(), times, 0), 0);
    ASSERT_TRUE(CFPreferencesAppSynchronize(kDomain));
    EXPECT_TRUE(CFEqual(value(CFSTR("BEZEL_IMAGE")).get(), CFSTR("Keys")));
}

namespace {

// Runs `body` from the main loop, as the agent's hot-key handler runs.
void fromTheMainLoop(const std::function<void()>& body) {
    // Holds the body and a flag that the timer's callback sets; it travels by pointer as the
    // timer's info.
    struct Call {
        const std::function<void()>* body;
        bool ran = false;
    } call{&body};
    // There are no retain or release callbacks, so call must outlive the timer; the run below ends
    // before this function returns.
    CFRunLoopTimerContext context = {0, &call, nullptr, nullptr, nullptr};
    // The timer fires once at the current time, since an interval of 0 makes it non-repeating.
    CFRetainPtr<CFRunLoopTimerRef> timer = adoptCF(CFRunLoopTimerCreate(
        nullptr, CFAbsoluteTimeGetCurrent(), 0, 0, 0,
        [](CFRunLoopTimerRef, void* info) {
            auto* call = static_cast<Call*>(info);
            call->ran = true;
            (*call->body)();
            // A timer that fired does not end a run as a handled source does.
            CFRunLoopStop(CFRunLoopGetMain());
        },
        &context));
    CFRunLoopAddTimer(CFRunLoopGetMain(), timer.get(), kCFRunLoopDefaultMode);
    // The run lasts at most 30 seconds; the callback's CFRunLoopStop ends it sooner.
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 30, false);
    // The timer is removed from the loop before call goes out of scope.
    CFRunLoopTimerInvalidate(timer.get());
    EXPECT_TRUE(call.ran);
}

// On the main loop a settled file is not looked at again while its folder saw no change; every way
// another program changes it is seen at the next synchronisation all the same.
TEST_F(Preferences, OnTheMainLoopEveryChangeOfTheFileIsSeenAtTheNextSynchronisation) {
    auto xml = [](const char* word) {
        return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                           "<key>BEZEL_IMAGE</key><string>") +
               word + "</string></dict></plist>\n";
    };
    // Synchronises and reads BEZEL_IMAGE inside the main loop, returning "" when the key is
    // missing or not a string.
    auto bezel = [&] {
        std::string name;
        fromTheMainLoop([&] {
            EXPECT_TRUE(CFPreferencesAppSynchronize(kDomain));
            CFRetainPtr<CFPropertyListRef> found = value(CFSTR("BEZEL_IMAGE"));
            char buffer[64] = "";
            if (found && CFGetTypeID(found.get()) == CFStringGetTypeID() &&
                CFStringGetCString(static_cast<CFStringRef>(found.get()), buffer, sizeof buffer,
                                   kCFStringEncodingUTF8))
                name = buffer;
        });
        return name;
    };
    fs::create_directories(folder());
    testsupport::writeFile(domainFile(), xml("Star"));
    // The changes are a new file renamed over the old one, a rewrite in place, a removal, and a
    // recreation; "" means the key is absent.
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* expected;
    } cases[] = {
        {"saved as the configuration application saves: a new file renamed over it",
         [&] {
             testsupport::writeFile(folder() / "saved.tmp", xml("Saved"));
             fs::rename(folder() / "saved.tmp", domainFile());
         },
         "Saved"},
        {"rewritten in place", [&] { testsupport::writeFile(domainFile(), xml("InPlace")); }, "InPlace"},
        {"removed", [&] { fs::remove(domainFile()); }, ""},
        {"made again", [&] { testsupport::writeFile(domainFile(), xml("Again")); }, "Again"},
    };
    // Each case expects the value left by the case before it.
    std::string before = "Star";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Older than the file clock's tick, so the version read is trusted, and then the folder.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Two reads before the change let the file settle as unchanged, so the read after the
        // change must notice it anyway.
        EXPECT_EQ(bezel(), before);
        EXPECT_EQ(bezel(), before);
        c.change();
        EXPECT_EQ(bezel(), c.expected);
        before = c.expected;
    }
}

} // namespace
