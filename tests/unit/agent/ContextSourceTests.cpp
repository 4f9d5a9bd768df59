// ContextSourceTests.cpp - which source createContext asks: Finder, a provider script, or the helper.
#include "ContextTestSupport.h"
#include "FakeHelper.h"
#include "SpawnedPeer.h"

#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

using namespace contexttest;
namespace fs = std::filesystem;

namespace {

// UTF-8 text to a CFString the caller owns through the returned pointer.
CFRetainPtr<CFStringRef> cfString(const std::string& text) {
    return adoptCF(CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8));
}

// Prepends a byte-order mark to the units in host order, as a helper reply is expected to carry.
std::vector<UInt8> utf16Reply(const std::u16string& text) {
    return hostBytes(u"\uFEFF" + text);
}

// Each test gets its own temporary home, a fresh delegate with empty provider chains, and a Finder
// serial number that stays {0, 0} unless startFinder runs.
class ContextSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // No display: the front process is unknown to both the agent and the stand-in helper, which
        // then agree on the name without a race against whatever window is active.
        unsetenv("DISPLAY");
        // Each file's content is its own name, so the files are distinct and all exist before any
        // path is asked for.
        for (const char* name : {"a.txt", "b.txt", "script.txt"})
            testsupport::writeFile(file(name), name);
    }

    std::string file(const std::string& name) const { return (m_home.home() / "files" / name).string(); }
    fs::path scriptFile(const std::string& name) const { return m_home.root() / "providers" / name; }

    void addTextScript(const std::string& name, const std::string& source) {
        // Text and alias providers live in separate chains; the "text-"/"alias-" prefix keeps
        // scripts for the same application from overwriting each other's file.
        addScript(delegate.mTextContexProviders, scriptFile("text-" + name + ".lua"), name, source);
    }
    void addAliasScript(const std::string& name, const std::string& source) {
        addScript(delegate.mAliasContexProviders, scriptFile("alias-" + name + ".lua"), name, source);
    }

    // Starts the stand-in Finder with these selected files; it logs each request it answers.
    void startFinder(const std::vector<std::string>& selection) {
        std::string script = "log " + finderLog() + "\n";
        for (const auto& path : selection)
            script += "selection " + path + "\n";
        testsupport::writeFile(m_home.root() / "finder-script", script);
        m_finder = std::make_unique<aeipctest::SpawnedPeer>(
            std::vector<std::string>{FINDER_STANDIN_PATH, (m_home.root() / "finder-script").string()});
        ASSERT_GT(m_finder->pid(), 0);
        ASSERT_EQ(m_finder->readLine(), "ready");
        ASSERT_EQ(GetProcessForPID(m_finder->pid(), &finderPSN), noErr);
    }
    int finderRequests() const {
        if (!fs::exists(finderLog()))
            return 0;
        std::istringstream lines(testsupport::readFile(finderLog()));
        int count = 0;
        for (std::string line; std::getline(lines, line);)
            ++count;
        return count;
    }
    std::string finderLog() const { return (m_home.root() / "finder-requests").string(); }

    OSStatus contextFor(const std::string& appName, bool prefersText, AEDesc* context) {
        // Passes finderPSN, which is {0, 0} unless startFinder has filled it in.
        return delegate.createContext(context, cfString(appName).get(), &finderPSN, prefersText);
    }

    testsupport::TempHome m_home;
    ContextDelegate delegate;
    ProcessSerialNumber finderPSN = {0, 0};

  private:
    std::unique_ptr<aeipctest::SpawnedPeer> m_finder;
};

TEST_F(ContextSourceTest, MissingArgumentsTouchNothing) {
    // `held` keeps ownership of the descriptor; `context` is a plain copy, so unchanged type and
    // handle show that createContext did not touch it.
    AEDescOwner held;
    ASSERT_EQ(AECreateDesc(typeUnicodeText, u"x", 2, held.initializeInto()), noErr);
    AEDesc context = *held.get();
    EXPECT_EQ(delegate.createContext(&context, nullptr, &finderPSN, true), paramErr);
    EXPECT_EQ(context.descriptorType, held.type());
    EXPECT_EQ(context.dataHandle, held.get()->dataHandle);
    // A null context is refused in the same way, with paramErr.
    EXPECT_EQ(delegate.createContext(nullptr, CFSTR("Writer"), &finderPSN, true), paramErr);
}

TEST_F(ContextSourceTest, EarlierContentIsDroppedNotDisposed) {
    // The caller still owns what the descriptor held: it disposes of it itself afterwards (a double
    // dispose would show under the sanitizers).
    AEDescOwner held;
    ASSERT_EQ(AECreateDesc(typeUnicodeText, u"x", 2, held.initializeInto()), noErr);
    AEDesc context = *held.get();
    // An unknown application with no script and no helper still gives noErr, but the descriptor is
    // reset to typeNull with no data.
    EXPECT_EQ(contextFor("NoSuchApp", true, &context), noErr);
    EXPECT_EQ(context.descriptorType, typeNull);
    EXPECT_EQ(context.dataHandle, nullptr);
    // The original two bytes are still readable through `held`, which shows the old content was
    // only dropped and not disposed.
    EXPECT_EQ(bytesOf(*held.get()).size(), 2u);
}

TEST_F(ContextSourceTest, FinderInFrontWithFilesPreferredAnswersEvenOverAScriptNamedFinder) {
    startFinder({file("a.txt"), file("b.txt")});
    addAliasScript("Finder", "return keyvane.file('" + file("script.txt") + "')");
    // The helper is registered under Finder's serial number, so it could answer if it were asked;
    // its request count of zero is what the test relies on.
    FakeHelper helper("Finder", utf16Reply(u"helper"), finderPSN);
    ASSERT_TRUE(helper.serving());

    AEDescOwner context;
    EXPECT_EQ(contextFor("Finder", false, context.get()), noErr);
    ASSERT_EQ(context.type(), typeAEList);
    EXPECT_EQ(aliasPathsIn(*context.get()), (std::vector<std::string>{file("a.txt"), file("b.txt")}));
    // The Finder check comes before any script lookup, so even the alias script named "Finder"
    // keeps scriptID 0.
    EXPECT_EQ(delegate.mAliasContexProviders->scriptID, 0u) << "the script was not even loaded";
    EXPECT_EQ(helper.requestCount(), 0);
}

TEST_F(ContextSourceTest, OnlyTheExactNameFinderIsFinder) {
    startFinder({file("a.txt")});
    addAliasScript("finder", "return keyvane.file('" + file("script.txt") + "')");
    addAliasScript("FINDER", "return keyvane.file('" + file("b.txt") + "')");
    // Differently cased names are not Finder, so each one falls to its own alias script and yields
    // that script's file.
    for (const auto& [name, expected] :
         {std::pair{"finder", file("script.txt")}, {"FINDER", file("b.txt")}}) {
        SCOPED_TRACE(name);
        AEDescOwner context;
        EXPECT_EQ(contextFor(name, false, context.get()), noErr);
        EXPECT_EQ(aliasPathsIn(*context.get()), std::vector<std::string>{expected});
    }
    EXPECT_EQ(finderRequests(), 0) << "a script named after the application comes before its own answer";
    // Not Finder and no script, but it answers Finder's query as a file manager's extension does. The
    // rule is under test here, not the bound: the stand-in, asked for the first time since it started,
    // may take longer than a press waits for a file manager when the machine is loaded.
    delegate.mFileManagerFirstReply = std::chrono::seconds(10);
    AEDescOwner context;
    EXPECT_EQ(contextFor("Finder ", false, context.get()), noErr);
    EXPECT_EQ(aliasPathsIn(*context.get()), std::vector<std::string>{file("a.txt")});
}

TEST_F(ContextSourceTest, FinderWithTextPreferredGoesToItsTextScriptElseTheHelper) {
    startFinder({file("a.txt")});
    FakeHelper helper("Finder", utf16Reply(u"from the helper"), finderPSN);
    ASSERT_TRUE(helper.serving());

    AEDescOwner fromHelper;
    // With no text script yet, text for Finder comes from the helper.
    EXPECT_EQ(contextFor("Finder", true, fromHelper.get()), noErr);
    EXPECT_EQ(fromHelper.type(), typeUnicodeText);
    EXPECT_EQ(unitsOf(*fromHelper.get()), u"from the helper");

    addTextScript("Finder", "return 'from the script'");
    AEDescOwner fromScript;
    // Once a text script named Finder exists, it answers instead, and the helper's count stays at
    // its earlier 1.
    EXPECT_EQ(contextFor("Finder", true, fromScript.get()), noErr);
    EXPECT_EQ(fromScript.type(), typeUnicodeText);
    EXPECT_EQ(unitsOf(*fromScript.get()), u"from the script");
    EXPECT_EQ(helper.requestCount(), 1);
    EXPECT_EQ(finderRequests(), 0);
}

TEST_F(ContextSourceTest, WithoutAScriptTheHelpersTextAnswersWhateverIsPreferred) {
    FakeHelper helper("Writer", utf16Reply(u"selected"), finderPSN);
    ASSERT_TRUE(helper.serving());
    // With no script, both preferences end at the helper, and both give text; that is one request
    // each, two in all.
    for (bool prefersText : {false, true}) {
        SCOPED_TRACE(prefersText);
        AEDescOwner context;
        EXPECT_EQ(contextFor("Writer", prefersText, context.get()), noErr);
        EXPECT_EQ(context.type(), typeUnicodeText);
        EXPECT_EQ(unitsOf(*context.get()), u"selected");
    }
    EXPECT_EQ(helper.requestCount(), 2);
}

TEST_F(ContextSourceTest, AnAliasScriptThatGivesNothingKeepsTheHelperOut) {
    FakeHelper helper("Writer", utf16Reply(u"selected"), finderPSN);
    ASSERT_TRUE(helper.serving());
    addAliasScript("Writer", "return nil");

    AEDescOwner files;
    // A script that returns nil still counts as the answer: the context is typeNull and the helper
    // is never asked.
    EXPECT_EQ(contextFor("Writer", false, files.get()), noErr);
    EXPECT_EQ(files.type(), typeNull);
    EXPECT_EQ(files.get()->dataHandle, nullptr);
    EXPECT_EQ(helper.requestCount(), 0);

    // The caller's retry with text preferred finds no text script and reaches the helper.
    AEDescOwner text;
    // Only the alias chain has a Writer script, so with text preferred the request falls through
    // to the helper.
    EXPECT_EQ(contextFor("Writer", true, text.get()), noErr);
    EXPECT_EQ(unitsOf(*text.get()), u"selected");
    EXPECT_EQ(helper.requestCount(), 1);
}

TEST_F(ContextSourceTest, ScriptResultsBecomeContextsOfTheirKind) {
    addAliasScript("Writer",
                   "return {keyvane.file('" + file("a.txt") + "'), keyvane.file('" + file("b.txt") + "')}");
    addTextScript("Writer", "return 42");
    AEDescOwner files;
    // The return code is not checked here; the test looks only at the kind of context each script
    // result becomes.
    contextFor("Writer", false, files.get());
    EXPECT_EQ(aliasPathsIn(*files.get()), (std::vector<std::string>{file("a.txt"), file("b.txt")}));
    AEDescOwner text;
    contextFor("Writer", true, text.get());
    EXPECT_EQ(text.type(), typeUnicodeText);
    // A number returned by the text script comes back as its decimal text, "42".
    EXPECT_EQ(unitsOf(*text.get()), u"42");
}

TEST_F(ContextSourceTest, AScriptThatFailedToLoadIsLoadedAgainNextTime) {
    fs::path path = scriptFile("text-Writer.lua");
    // The source ends with an unclosed parenthesis, so loading the script fails.
    addScript(delegate.mTextContexProviders, path, "Writer", "return (");
    ContextScriptInfo* record = delegate.mTextContexProviders;

    testing::internal::CaptureStdout();
    AEDescOwner failed;
    EXPECT_EQ(contextFor("Writer", true, failed.get()), noErr);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(failed.type(), typeNull);
    // A failed load leaves scriptID at 0, which is what lets the next request try to load it
    // again.
    EXPECT_EQ(record->scriptID, 0u);
    EXPECT_NE(output.find("Keyvane Agent->LoadAppleScript. OSALoadFile returned error: "), std::string::npos)
        << output;

    // After the file is repaired, the next request loads it and gets a non-zero script ID.
    testsupport::writeFile(path, "return 'mended'");
    AEDescOwner mended;
    EXPECT_EQ(contextFor("Writer", true, mended.get()), noErr);
    EXPECT_EQ(unitsOf(*mended.get()), u"mended");
    OSAID loaded = record->scriptID;
    EXPECT_NE(loaded, 0u);

    // Once loaded it stays: a later change of the file is not seen.
    testsupport::writeFile(path, "return 'changed'");
    AEDescOwner again;
    contextFor("Writer", true, again.get());
    EXPECT_EQ(unitsOf(*again.get()), u"mended");
    EXPECT_EQ(record->scriptID, loaded);
}

} // namespace
