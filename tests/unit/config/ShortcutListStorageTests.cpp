// ShortcutListStorageTests.cpp - the controller's shortcut list in the shared domain: reading, saving with
// the version, the agent's reload request, and the one-time migration.
#include "ConfigTestSupport.h"

#include <ShortcutList.h>

using namespace configtest;

namespace {

// Each test gets its own temporary home, and the members are built before SetUp runs, so the
// identifiers are set while that home already exists.
class ShortcutListStorage : public ::testing::Test {
  protected:
    void SetUp() override { SetKeyvaneIdentifiers(); }

    // The domain files that the tests below write and read all lie under this temporary home,
    // which lives as long as the test.
    testsupport::TempHome home;
};

} // namespace

// Two shortcuts, with the numbers 0 and 11, are read only when the list is first asked for;
// describeList gives name@number, so the list reads "One@0", "Two@11". A CM_SHORTCUTS value that
// is a string instead of an array is then read as an empty list, not a null one.
TEST_F(ShortcutListStorage, TheListIsReadOnFirstUseAndAMistypedValueCountsAsAnEmptyList) {
    writeDomainFile(home, kKeyvaneIdentifier,
                    "<key>CM_SHORTCUTS</key><array>" + shortcutXML("A.plugin", "/", "One", "a", 0x100, 0) +
                        shortcutXML("A.plugin", "/Tools", "Two", "b", 0x100, 11) + "</array>\n");
    ObservedController controller;
    // Before the first getShortcutList call nothing has been read, so mShortcutList is still
    // unset.
    EXPECT_FALSE(controller.mShortcutList);
    CFMutableArrayRef list = controller.getShortcutList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(describeList(list), (std::vector<std::string>{"One@0", "Two@11"}));
    // A second call must return the same pointer, because later tests change the list through it
    // with AddShortcut and expect savePreferences to write that change.
    EXPECT_EQ(controller.getShortcutList(), list) << "the live list, not a copy";

    writeDomainFile(home, kKeyvaneIdentifier, "<key>CM_SHORTCUTS</key><string>not a list</string>\n");
    // Re-reading replaces the list; the wrong type gives an array with zero entries, so the null
    // check below still passes.
    controller.readPreferences();
    ASSERT_NE(controller.getShortcutList(), nullptr);
    EXPECT_EQ(CFArrayGetCount(controller.getShortcutList()), 0);
}

// savePreferences writes CM_SHORTCUTS and VERSION 2 into the shared domain, and only then sends
// the agent exactly one message with the value 1.
TEST_F(ShortcutListStorage, SavingWritesTheListAndTheVersionAndThenAsksTheAgentToReload) {
    StandInAgentPort agent;
    ASSERT_TRUE(agent.isOpen());
    ObservedController controller;
    AddShortcut(controller.getShortcutList(), CFSTR("Text Actions.plugin"), CFSTR("/Change Case"),
                CFSTR("UPPER"), CFSTR("u"), 0x1000, 32, true);
    controller.savePreferences();

    // Another process sees the list as soon as the request is sent.
    CFRetainPtr<CFDictionaryRef> domain = readDomainFile(home, kKeyvaneIdentifier);
    ASSERT_TRUE(domain);
    EXPECT_EQ(intField(domain.get(), CFSTR("VERSION")), 2);
    auto stored = static_cast<CFArrayRef>(CFDictionaryGetValue(domain.get(), CFSTR("CM_SHORTCUTS")));
    ASSERT_TRUE(stored && CFGetTypeID(stored) == CFArrayGetTypeID());
    EXPECT_EQ(describeList(stored), (std::vector<std::string>{"UPPER@32"}));

    // waitForMessages(1) returns once the first message is in, and settle lets any late messages
    // arrive, so the exact comparison below would catch a second request.
    ASSERT_TRUE(agent.waitForMessages(1));
    ASSERT_TRUE(agent.settle());
    EXPECT_EQ(agent.messages, (std::vector<SInt32>{1}));
}

// No StandInAgentPort is open here, so the reload request has nowhere to go, yet the domain is
// still written with VERSION 2.
TEST_F(ShortcutListStorage, SavingWithoutARunningAgentStillWritesTheDomain) {
    ObservedController controller;
    AddShortcut(controller.getShortcutList(), CFSTR("P.plugin"), CFSTR("/"), CFSTR("X"), CFSTR("x"), 0x100, 7,
                false);
    controller.savePreferences();
    CFRetainPtr<CFDictionaryRef> domain = readDomainFile(home, kKeyvaneIdentifier);
    ASSERT_TRUE(domain);
    EXPECT_EQ(intField(domain.get(), CFSTR("VERSION")), 2);
}

// The shared domain starts with no file and the older domain holds one shortcut; awakeFromNib
// takes that list over, saves it with VERSION 2 and announces it once, and it never rewrites the
// older file.
TEST_F(ShortcutListStorage, TheOlderDomainsListIsTakenOverOnceAndTheOlderDomainIsNeverWritten) {
    const std::string oldBody = "<key>CM_SHORTCUTS</key><array>" +
                                shortcutXML("Old.plugin", "/", "Legacy", "l", 0x100, 37) + "</array>\n";
    writeDomainFile(home, kKeyvaneOld32Identifier, oldBody);
    // The older file's exact bytes are kept so the check below can show that the migration only
    // read it.
    const std::string oldBytes = testsupport::readFile(domainFile(home, kKeyvaneOld32Identifier));

    StandInAgentPort agent;
    {
        // The first controller lives only inside this block, so the second start below is a
        // separate controller.
        ObservedController controller;
        controller.awakeFromNib();
        EXPECT_EQ(describeList(controller.getShortcutList()), (std::vector<std::string>{"Legacy@37"}));
        ASSERT_TRUE(agent.waitForMessages(1)) << "the migrated list is announced to the agent";
    }
    CFRetainPtr<CFDictionaryRef> domain = readDomainFile(home, kKeyvaneIdentifier);
    ASSERT_TRUE(domain);
    EXPECT_EQ(intField(domain.get(), CFSTR("VERSION")), 2);
    EXPECT_EQ(testsupport::readFile(domainFile(home, kKeyvaneOld32Identifier)), oldBytes);

    // The next start finds a version in the shared domain and leaves the list alone.
    writeDomainFile(home, kKeyvaneOld32Identifier,
                    "<key>CM_SHORTCUTS</key><array>" +
                        shortcutXML("Old.plugin", "/", "Changed", "c", 0x100, 8) + "</array>\n");
    // On the second start the shared domain has a VERSION, so the changed older list ("Changed@8")
    // is ignored and the list stays "Legacy@37"; the agent still holds only the first message.
    ObservedController second;
    second.awakeFromNib();
    EXPECT_EQ(describeList(second.getShortcutList()), (std::vector<std::string>{"Legacy@37"}));
    ASSERT_TRUE(agent.settle());
    EXPECT_EQ(agent.messages, (std::vector<SInt32>{1}));
}

// In case one the shared domain's own list ("Current@45") wins over the older one. In case two
// there is no shared file and the older domain has VERSION 1, so nothing is taken over, the list
// is empty, no VERSION is written, and the agent hears nothing.
TEST_F(ShortcutListStorage, NothingIsMigratedWhenEitherDomainAlreadyHasAVersion) {
    const struct {
        const char* what;
        std::string sharedBody;
        std::string oldBody;
        std::vector<std::string> expectedList;
        bool sharedVersionAfterwards;
    } cases[] = {
        {"shared domain has a version",
         "<key>VERSION</key><integer>2</integer><key>CM_SHORTCUTS</key><array>" +
             shortcutXML("New.plugin", "/", "Current", "n", 0x100, 45) + "</array>\n",
         "<key>CM_SHORTCUTS</key><array>" + shortcutXML("Old.plugin", "/", "Legacy", "l", 0x100, 37) +
             "</array>\n",
         {"Current@45"},
         true},
        {"older domain has a numeric version",
         "",
         "<key>VERSION</key><integer>1</integer><key>CM_SHORTCUTS</key><array>" +
             shortcutXML("Old.plugin", "/", "Legacy", "l", 0x100, 37) + "</array>\n",
         {},
         false},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh temporary home, agent and controller, so no file or message
        // carries over from the previous case.
        testsupport::TempHome caseHome;
        // An empty sharedBody means that no shared file is written at all, not an empty
        // dictionary.
        if (!c.sharedBody.empty())
            writeDomainFile(caseHome, kKeyvaneIdentifier, c.sharedBody);
        writeDomainFile(caseHome, kKeyvaneOld32Identifier, c.oldBody);
        StandInAgentPort agent;
        ObservedController controller;
        controller.awakeFromNib();
        EXPECT_EQ(describeList(controller.getShortcutList()), c.expectedList) << c.what;
        CFRetainPtr<CFDictionaryRef> domain = readDomainFile(caseHome, kKeyvaneIdentifier);
        // When there is no shared file, domain is null, and the && makes that count as having no
        // VERSION.
        EXPECT_EQ(domain && CFDictionaryContainsKey(domain.get(), CFSTR("VERSION")),
                  c.sharedVersionAfterwards)
            << c.what;
        ASSERT_TRUE(agent.settle());
        EXPECT_TRUE(agent.messages.empty()) << c.what;
    }
}

// A change is announced to the agent only once it is in the file the agent reads; when the folder cannot
// be written, the agent keeps what it has, the user is told, and the change is written with the next
// save that can be.
TEST_F(ShortcutListStorage, AChangeThatCannotBeWrittenIsNotAnnouncedAndTheUserIsTold) {
    // The check rfind(notSaved, 0) == 0 below is a starts-with test.
    const std::string notSaved = "Preferences_Not_Saved: ";
    const struct {
        const char* what;
        std::function<void(ObservedController&)> change;
    } cases[] = {
        {"saving the list",
         [](ObservedController& controller) {
             AddShortcut(controller.getShortcutList(), CFSTR("P.plugin"), CFSTR("/"), CFSTR("X"), CFSTR("x"),
                         0x100, 7, false);
             EXPECT_FALSE(controller.savePreferences());
         }},
        {"the pop-up's hot key",
         [](ObservedController& controller) {
             // This call returns nothing to check, so the failed write shows only through the user
             // message and the silent agent.
             controller.changeContextualMenuHotKey(CFSTR("m"), 46, 0x1800, false);
         }},
        {"the migration at start", [](ObservedController& controller) { controller.awakeFromNib(); }},
    };
    for (const auto& c : cases) {
        testsupport::TempHome caseHome;
        // Every case starts with an older-domain list, so the migration case has something to take
        // over.
        writeDomainFile(caseHome, kKeyvaneOld32Identifier,
                        "<key>CM_SHORTCUTS</key><array>" +
                            shortcutXML("Old.plugin", "/", "Legacy", "l", 0x100, 37) + "</array>\n");
        StandInAgentPort agent;
        ASSERT_TRUE(agent.isOpen());
        ObservedController controller;
        {
            // The folder is unwritable only while this block runs; leaving the block makes it
            // writable again before the save below.
            UnwritablePreferencesFolder blocked(caseHome);
            c.change(controller);
            ASSERT_TRUE(agent.settle());
            EXPECT_TRUE(agent.messages.empty()) << c.what;
            ASSERT_EQ(controller.toldUser.size(), 1u) << c.what;
            EXPECT_EQ(controller.toldUser[0].rfind(notSaved, 0), 0u)
                << c.what << ": " << controller.toldUser[0];
        }
        // Writable again: the next save writes what was pending too, and only then tells the agent.
        EXPECT_TRUE(controller.savePreferences()) << c.what;
        ASSERT_TRUE(agent.waitForMessages(1)) << c.what;
        // The count stays at one: a successful save tells the user nothing.
        EXPECT_EQ(controller.toldUser.size(), 1u) << c.what;
        CFRetainPtr<CFDictionaryRef> domain = readDomainFile(caseHome, kKeyvaneIdentifier);
        ASSERT_TRUE(domain) << c.what;
        EXPECT_EQ(intField(domain.get(), CFSTR("VERSION")), 2) << c.what;
    }
}

// A shared domain that is not a valid preferences file is kept aside at start, before anything could
// replace it, and the user is told once where it is; damage found later is told when it is found.
TEST_F(ShortcutListStorage, ADamagedDomainIsKeptAsideAndTheUserIsToldWhere) {
    // This plist is cut off in the middle of a dictionary, so it cannot be parsed.
    const std::string damaged = "<plist><dict><key>CM_SHORTCUTS</key><array><dict><key>NAME</key>";
    const fs::path file = domainFile(home, kKeyvaneIdentifier);
    // The text is written directly rather than through writeDomainFile, so the file holds exactly
    // these bytes; its folder has to be created first.
    fs::create_directories(file.parent_path());
    testsupport::writeFile(file, damaged);
    StandInAgentPort agent;
    ObservedController controller;
    controller.awakeFromNib();
    ASSERT_EQ(controller.toldUser.size(), 1u);
    EXPECT_EQ(controller.toldUser[0].rfind("Preferences_Damaged: ", 0), 0u) << controller.toldUser[0];
    // The message gives the path where the file was kept aside: the domain file's name with
    // ".corrupt" added.
    EXPECT_NE(controller.toldUser[0].find(file.string() + ".corrupt"), std::string::npos)
        << controller.toldUser[0];
    EXPECT_EQ(testsupport::readFile(file.string() + ".corrupt"), damaged) << "the user's file is kept whole";

    // After the start the file is valid again, so reading and saving here add no second message.
    controller.readPreferences();
    controller.savePreferences();
    EXPECT_EQ(controller.toldUser.size(), 1u) << "told once";

    // Damaged by another program while the application runs: kept aside and told at the next save.
    testsupport::writeFile(file, "garbage");
    EXPECT_TRUE(controller.savePreferences());
    ASSERT_EQ(controller.toldUser.size(), 2u);
    EXPECT_NE(controller.toldUser[1].find(file.string() + ".corrupt.1"), std::string::npos)
        << controller.toldUser[1];
    EXPECT_EQ(testsupport::readFile(file.string() + ".corrupt.1"), "garbage");
    EXPECT_TRUE(readDomainFile(home, kKeyvaneIdentifier)) << "the file is valid again";
}
