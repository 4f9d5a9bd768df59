// FinderContextTests.cpp - the Finder context (selection, insertion location, failing items) against a
// stand-in Finder.
#include "FinderQueries.h"
#include "MoreAppleEvents.h"
#include "SpawnedPeer.h"

#include "TempHome.h"

#include <AE/AEDescOwner.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using aeipctest::SpawnedPeer;
namespace fs = std::filesystem;

namespace {

// The POSIX paths of the aliases in the context, in order.
std::vector<std::string> pathsIn(const AEDesc* context) {
    // Apple event lists are indexed from 1. An item that is not an alias is recorded as a marker,
    // and an alias is coerced to UTF-8 text to get its POSIX path.
    std::vector<std::string> paths;
    long count = 0;
    AECountItems(context, &count);
    for (long index = 1; index <= count; ++index) {
        DescType type = typeNull;
        Size size = 0;
        AESizeOfNthItem(context, index, &type, &size);
        if (type != typeAlias) {
            paths.push_back("<not an alias>");
            continue;
        }
        AEDescOwner path;
        AEGetNthDesc(context, index, typeUTF8Text, nullptr, path.initializeInto());
        // The buffer is sized from the coerced descriptor's data size, so the path has no trailing
        // terminator.
        std::string text(static_cast<size_t>(AEGetDescDataSize(path.get())), '\0');
        AEGetDescData(path.get(), text.data(), static_cast<Size>(text.size()));
        paths.push_back(text);
    }
    return paths;
}

class FinderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            testsupport::writeFile(file(name), name);
        fs::create_directories(file("Sub Folder"));
        fs::create_directories(file("Desktop"));
    }

    std::string file(const std::string& name) const { return (m_home.home() / "files" / name).string(); }

    // Starts the stand-in with the script lines (a request log is added) and waits until it serves.
    void startFinder(std::vector<std::string> script) {
        script.push_back("log " + logPath());
        std::string text;
        for (const auto& line : script)
            text += line + "\n";
        testsupport::writeFile(m_home.root() / "finder-script", text);
        m_finder = std::make_unique<SpawnedPeer>(
            std::vector<std::string>{FINDER_STANDIN_PATH, (m_home.root() / "finder-script").string()});
        ASSERT_GT(m_finder->pid(), 0);
        // The test waits for "ready" before sending anything. The process serial number found for
        // the PID is what every query targets.
        ASSERT_EQ(m_finder->readLine(), "ready");
        ASSERT_EQ(GetProcessForPID(m_finder->pid(), &m_psn), noErr);
    }

    SpawnedPeer& finder() { return *m_finder; }
    const ProcessSerialNumber& finderPSN() const { return m_psn; }

    // The requests the stand-in has answered, one line each.
    std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        std::istringstream in(fs::exists(logPath()) ? testsupport::readFile(logPath()) : "");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string logPath() const { return (m_home.root() / "finder-requests").string(); }

  private:
    testsupport::TempHome m_home;
    std::unique_ptr<SpawnedPeer> m_finder;
    ProcessSerialNumber m_psn{};
};

TEST_F(FinderTest, TheStandInIsNamedFinder) {
    startFinder({});
    CFStringRef name = nullptr;
    ASSERT_EQ(CopyProcessName(&finderPSN(), &name), noErr);
    auto holder = adoptCF(name);
    EXPECT_EQ(CFStringCompare(name, CFSTR("Finder"), 0), kCFCompareEqualTo);
}

// The paths come back in Finder's order, c, Sub Folder, a, and are not sorted.
TEST_F(FinderTest, SelectedFilesAndFoldersBecomeAliasesInFindersOrder) {
    startFinder(
        {"selection " + file("c.txt"), "selection " + file("Sub Folder"), "selection " + file("a.txt")});
    AEDescOwner context;
    EXPECT_EQ(CreateFinderContext(&finderPSN(), context.get()), noErr);
    ASSERT_EQ(context.type(), typeAEList);
    EXPECT_EQ(pathsIn(context.get()),
              (std::vector<std::string>{file("c.txt"), file("Sub Folder"), file("a.txt")}));
    EXPECT_EQ(requests(), (std::vector<std::string>{"selection", "alias " + file("c.txt"),
                                                    "alias " + file("Sub Folder"), "alias " + file("a.txt")}))
        << "one exchange for the selection and one per item";
}

// An empty selection costs an extra "insertion" request. The insertion location then becomes the
// only alias.
TEST_F(FinderTest, AnEmptySelectionGivesTheInsertionLocation) {
    startFinder({"insertion " + file("Desktop")});
    AEDescOwner context;
    EXPECT_EQ(CreateFinderContext(&finderPSN(), context.get()), noErr);
    ASSERT_EQ(context.type(), typeAEList);
    EXPECT_EQ(pathsIn(context.get()), std::vector<std::string>{file("Desktop")});
    EXPECT_EQ(requests(), (std::vector<std::string>{"selection", "insertion", "alias " + file("Desktop")}));
}

// A failing item is dropped from the list. The cases show noErr when only the middle item fails,
// but errAENoSuchObject when the last item fails, including when every item fails.
TEST_F(FinderTest, ItemsFinderCannotGiveAsAliasesAreLeftOut) {
    struct Case {
        const char* name;
        std::vector<std::string> failing;
        std::vector<std::string> kept;
        OSErr status;
    } cases[] = {
        {"the middle item fails", {"b.txt"}, {"a.txt", "c.txt"}, noErr},
        {"the last item fails", {"c.txt"}, {"a.txt", "b.txt"}, errAENoSuchObject},
        {"every item fails", {"a.txt", "b.txt", "c.txt"}, {}, errAENoSuchObject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> script = {"selection " + file("a.txt"), "selection " + file("b.txt"),
                                           "selection " + file("c.txt")};
        for (const auto& name : c.failing)
            script.push_back("fail " + std::to_string(errAENoSuchObject) + " " + file(name));
        startFinder(script);
        AEDescOwner context;
        EXPECT_EQ(CreateFinderContext(&finderPSN(), context.get()), c.status);
        EXPECT_EQ(context.type(), typeAEList) << "even an empty list is a Finder context";
        std::vector<std::string> expected;
        for (const auto& name : c.kept)
            expected.push_back(file(name));
        EXPECT_EQ(pathsIn(context.get()), expected);
        finder().end();
        fs::remove(logPath());
    }
}

// The error Finder's handler puts in its reply is returned as is. The context stays a null
// descriptor with no data.
TEST_F(FinderTest, FindersHandlerErrorIsReturnedWithoutAContext) {
    startFinder({"selection " + file("a.txt"), "selection-error -1743"});
    AEDescOwner context;
    EXPECT_EQ(CreateFinderContext(&finderPSN(), context.get()), -1743);
    EXPECT_EQ(context.type(), typeNull);
    EXPECT_EQ(context.get()->dataHandle, nullptr);
}

// An insertion location given as text is not an object specifier. It yields paramErr before any
// alias is asked for.
TEST_F(FinderTest, AnInsertionLocationThatIsNoObjectSpecifierGivesNoContext) {
    startFinder({"insertion-text Macintosh HD"});
    AEDescOwner context;
    EXPECT_EQ(CreateFinderContext(&finderPSN(), context.get()), paramErr);
    EXPECT_EQ(context.type(), typeNull);
    EXPECT_EQ(requests(), (std::vector<std::string>{"selection", "insertion"})) << "no alias is asked for";
}

// With neither a selection nor an insertion location in the script, Finder's errAENoSuchObject
// comes back.
TEST_F(FinderTest, NoInsertionLocationGivesFindersErrorAndNoContext) {
    startFinder({});
    AEDescOwner context;
    EXPECT_EQ(CreateFinderContext(&finderPSN(), context.get()), errAENoSuchObject);
    EXPECT_EQ(context.type(), typeNull);
}

TEST_F(FinderTest, AFinderThatHasQuitGivesTheSendErrorAndNoContext) {
    startFinder({"selection " + file("a.txt")});
    {
        AEDescOwner target, quit, reply;
        ASSERT_EQ(AECreateDesc(typeProcessSerialNumber, &finderPSN(), sizeof(ProcessSerialNumber),
                               target.initializeInto()),
                  noErr);
        ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, target.get(), kAutoGenerateReturnID,
                                     kAnyTransactionID, quit.initializeInto()),
                  noErr);
        ASSERT_EQ(AESend(quit.get(), reply.get(), kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr,
                         nullptr),
                  noErr);
    }
    ASSERT_EQ(finder().waitForExit(), 0);
    AEDescOwner context;
    EXPECT_EQ(CreateFinderContext(&finderPSN(), context.get()), procNotFound);
    EXPECT_EQ(context.type(), typeNull);
}

TEST_F(FinderTest, MissingArgumentsAndNonSpecifiersAreRefusedWithoutAsking) {
    startFinder({"selection " + file("a.txt")});
    AEDescOwner target, text, alias, context;
    ASSERT_EQ(AECreateDesc(typeProcessSerialNumber, &finderPSN(), sizeof(ProcessSerialNumber),
                           target.initializeInto()),
              noErr);
    ASSERT_EQ(AECreateDesc(typeUTF8Text, "a", 1, text.initializeInto()), noErr);
    EXPECT_EQ(GetFinderObjectAsAlias(target.get(), text.get(), alias.get()), paramErr);
    EXPECT_EQ(GetFinderObjectAsAlias(nullptr, text.get(), alias.get()), paramErr);
    EXPECT_EQ(GetFinderInsertionLocationAsAliasDesc(target.get(), nullptr), paramErr);
    EXPECT_EQ(CreateFinderContext(nullptr, context.get()), paramErr);
    EXPECT_EQ(CreateFinderContext(&finderPSN(), nullptr), paramErr);
    EXPECT_EQ(alias.type(), typeNull);
    EXPECT_TRUE(requests().empty());
}

// A null reply and a reply without keyErrorNumber both count as success. Otherwise the stored
// number is returned.
TEST(MoreAEGetHandlerErrorTest, ReadsTheReplysErrorNumber) {
    AEDescOwner reply;
    EXPECT_EQ(MoreAEGetHandlerError(reply.get()), noErr) << "the null descriptor";
    ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, kAEAnswer, nullptr, kAutoGenerateReturnID,
                                 kAnyTransactionID, reply.initializeInto()),
              noErr);
    EXPECT_EQ(MoreAEGetHandlerError(reply.get()), noErr) << "no keyErrorNumber";
    SInt32 error = -1728;
    ASSERT_EQ(AEPutParamPtr(reply.get(), keyErrorNumber, typeSInt32, &error, sizeof error), noErr);
    EXPECT_EQ(MoreAEGetHandlerError(reply.get()), -1728);
}

// The specifier asks for a property of class cProperty by formPropertyID, with the property code
// as typeType key data. A null container descriptor is stored as typeNull.
TEST(MoreAEOCreatePropertyObjectTest, MakesAPropertySpecifierOfTheContainer) {
    AEDescOwner application, specifier;
    ASSERT_EQ(MoreAEOCreatePropertyObject(pSelection, application.get(), specifier.get()), noErr);
    EXPECT_EQ(specifier.type(), typeObjectSpecifier);
    DescType wanted = 0, form = 0, property = 0, keyType = 0;
    EXPECT_EQ(AEGetKeyPtr(specifier.get(), keyAEDesiredClass, typeType, nullptr, &wanted, 4, nullptr), noErr);
    EXPECT_EQ(AEGetKeyPtr(specifier.get(), keyAEKeyForm, typeEnumerated, nullptr, &form, 4, nullptr), noErr);
    EXPECT_EQ(AEGetKeyPtr(specifier.get(), keyAEKeyData, typeWildCard, &keyType, &property, 4, nullptr),
              noErr);
    EXPECT_EQ(wanted, static_cast<DescType>(cProperty));
    EXPECT_EQ(form, static_cast<DescType>(formPropertyID));
    EXPECT_EQ(keyType, static_cast<DescType>(typeType));
    EXPECT_EQ(property, static_cast<DescType>('sele'));
    AEDescOwner container;
    EXPECT_EQ(AEGetKeyDesc(specifier.get(), keyAEContainer, typeWildCard, container.initializeInto()), noErr);
    EXPECT_EQ(container.type(), typeNull);
}

} // namespace
