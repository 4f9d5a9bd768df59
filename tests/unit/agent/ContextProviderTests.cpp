// ContextProviderTests.cpp - finding provider scripts in a bundle's resources and looking them up by process
// name.
#include "AgentTestSupport.h"

#include <TempHome.h>

#include <CoreFoundation/CFBundle.h>

#include <gtest/gtest.h>

using namespace agenttest;
namespace fs = std::filesystem;

namespace {

// Writes an Info.plist that holds only a bundle identifier, then opens the folder as a bundle;
// CFBundleCreate can still give null, so callers assert on the result.
CFRetainPtr<CFBundleRef> makeBundle(const fs::path& folder) {
    testsupport::writeFile(
        folder / "Contents/Info.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>CFBundleIdentifier</key><string>org.keyvane.tests.providers</string></dict></plist>\n");
    CFRetainPtr<CFURLRef> url = adoptCF(CFURLCreateWithFileSystemPath(
        kCFAllocatorDefault, cfString(folder.string()).get(), kCFURLPOSIXPathStyle, true));
    return adoptCF(CFBundleCreate(kCFAllocatorDefault, url.get()));
}

// Fills a fixed 4096-byte buffer; on failure it returns a marker that can never equal a real path,
// so a failed comparison prints something readable instead of stale buffer bytes.
std::string pathOf(const FSRef& ref) {
    UInt8 path[4096];
    if (FSRefMakePath(&ref, path, sizeof path) != noErr)
        return "<no path>";
    return reinterpret_cast<const char*>(path);
}

// Releases the chain when the scope ends, so records are freed even when an ASSERT returns from
// the test early.
struct Chain {
    ContextScriptInfo* head = nullptr;
    ~Chain() { ReleaseScriptChain(nullptr, head); }
};

} // namespace

TEST(ContextProviders, OfTwoFilesWithTheSameNameTheOneListedLaterWins) {
    testsupport::TempHome home;
    fs::path bundle = home.root() / "Agent.app";
    fs::path folder = bundle / "Contents/Resources/Text Context Providers";
    // Two files share the base name TextEdit and differ only in extension, and Mail has no
    // extension at all, so both the tie and the missing-dot case are covered.
    testsupport::writeFile(folder / "TextEdit.scpt", "one");
    testsupport::writeFile(folder / "TextEdit.applescript", "two");
    testsupport::writeFile(folder / "Mail", "three");
    CFRetainPtr<CFBundleRef> agent = makeBundle(bundle);
    ASSERT_TRUE(agent);

    // The order the bundle lists them in decides.
    CFRetainPtr<CFArrayRef> listed =
        adoptCF(CFBundleCopyResourceURLsOfType(agent.get(), nullptr, CFSTR("Text Context Providers")));
    // All three files must be listed, or the index arithmetic below (2 - i) would read past the
    // vector.
    ASSERT_EQ(CFArrayGetCount(listed.get()), 3);
    std::string lastTextEdit;
    std::vector<std::string> namesInListOrder;
    for (CFIndex i = 0; i < 3; ++i) {
        auto url = static_cast<CFURLRef>(CFArrayGetValueAtIndex(listed.get(), i));
        CFRetainPtr<CFStringRef> path = adoptCF(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
        std::string text = utf8(path.get());
        // Each TextEdit match overwrites the previous one, so this ends as the path of the one
        // listed last.
        if (text.find("TextEdit") != std::string::npos)
            lastTextEdit = text;
        namesInListOrder.push_back(text.substr(text.rfind('/') + 1));
    }

    Chain chain;
    chain.head = FindContextProviders(agent.get(), CFSTR("Text Context Providers"));
    // The chain runs in the reverse order of the listing, every script not yet loaded.
    std::vector<std::string> namesInChain;
    for (ContextScriptInfo* record = chain.head; record; record = record->next) {
        namesInChain.push_back(utf8(record->name));
        // A scriptID of 0 marks a record whose script has not been loaded; finding providers must
        // not load them.
        EXPECT_EQ(record->scriptID, 0u);
    }
    ASSERT_EQ(namesInChain.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Chain position i matches listing position 2 - i; e.g. chain[0] is the file listed third.
        // The name is cut at the first dot, so "TextEdit.scpt" gives "TextEdit", and "Mail" (find
        // gives npos) stays whole.
        std::string listedName = namesInListOrder[2 - i];
        EXPECT_EQ(namesInChain[i], listedName.substr(0, listedName.find('.')));
    }

    // The lookup walks from the head, and the head holds the file listed last, so of the two
    // TextEdit records the later-listed one is found first.
    ContextScriptInfo* found = FindScriptByName(chain.head, CFSTR("TextEdit"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(pathOf(found->fileRef), lastTextEdit);
    EXPECT_NE(FindScriptByName(chain.head, CFSTR("Mail")), nullptr);
    // Exact and case-sensitive.
    EXPECT_EQ(FindScriptByName(chain.head, CFSTR("textedit")), nullptr);
    // The stored name has no extension, so a name with one never matches; a null name matches
    // nothing rather than failing.
    EXPECT_EQ(FindScriptByName(chain.head, CFSTR("TextEdit.scpt")), nullptr);
    EXPECT_EQ(FindScriptByName(chain.head, nullptr), nullptr);
}

TEST(ContextProviders, AMissingOrEmptyFolderGivesAnEmptyChain) {
    testsupport::TempHome home;
    fs::path bundle = home.root() / "Agent.app";
    fs::create_directories(bundle / "Contents/Resources/Alias Context Providers");
    CFRetainPtr<CFBundleRef> agent = makeBundle(bundle);
    // An existing but empty folder and a folder that does not exist at all both give a null head.
    EXPECT_EQ(FindContextProviders(agent.get(), CFSTR("Alias Context Providers")), nullptr);
    EXPECT_EQ(FindContextProviders(agent.get(), CFSTR("Text Context Providers")), nullptr);
}

TEST(ContextProviders, RecordsWithoutANameAreSkippedByTheLookup) {
    testsupport::TempHome home;
    testsupport::writeFile(home.root() / "Finder.scpt", "x");
    FSRef ref;
    ASSERT_EQ(
        FSPathMakeRef(reinterpret_cast<const UInt8*>((home.root() / "Finder.scpt").c_str()), &ref, nullptr),
        noErr);
    Chain chain;
    // The named record goes in first and the nameless one second, so the nameless record is the
    // head and the lookup has to step past it.
    chain.head = AddScriptToChain(chain.head, CFStringCreateCopy(nullptr, CFSTR("Finder")), &ref);
    chain.head = AddScriptToChain(chain.head, nullptr, &ref);
    ASSERT_NE(chain.head->next, nullptr);
    // Found at head->next: the lookup passes over the null-named head instead of stopping there or
    // reporting it.
    EXPECT_EQ(FindScriptByName(chain.head, CFSTR("Finder")), chain.head->next);
}

TEST(RegisteredShortcutChain, PutsNewRecordsInFront) {
    RegisteredShortcut* chain = nullptr;
    // Adding to a null chain starts a one-record chain, so `oldest` is that first record.
    chain = AddRegisteredShortcutToChain(chain, nullptr);
    RegisteredShortcut* oldest = chain;
    chain = AddRegisteredShortcutToChain(chain, nullptr);
    // New records are put in front: the second record's next is the first.
    EXPECT_EQ(chain->next, oldest);
    EXPECT_EQ(chainLength(chain), 2u);
    ReleaseRegisteredShortcutChain(chain); // null hot keys are not unregistered
}
