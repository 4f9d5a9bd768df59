// PluginLoaderTests.cpp - loading real bundles built by CMake, the messages of each failure, and the
// chain of loaded plug-ins.
#include "CommonTestSupport.h"
#include "MenuListReader.h"
#include "PluginBundles.h"

#include <AEText.h>
#include <LoadedPluginChain.h>
#include <PluginLoader.h>

#include <AE/AEDescOwner.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace commontest;
using testsupport::TempHome;

namespace {

// LoadResult pairs the pointer LoadPlugin returned (null on failure) with everything LoadPlugin
// printed to stdout, so a test can check the result and the exact message together.
struct LoadResult {
    ContextualMenuInterfaceStruct** interface;
    std::string output;
};

// The URL is built before capturing starts, so only what LoadPlugin itself prints ends up in the
// output string; anything the plug-in prints on later calls is not captured.
LoadResult loadCapturingOutput(const fs::path& bundle) {
    auto url = fileURL(bundle.string(), true);
    ::testing::internal::CaptureStdout();
    ContextualMenuInterfaceStruct** interface = LoadPlugin(url.get());
    return {interface, ::testing::internal::GetCapturedStdout()};
}

// Gives ExamineContext a fresh empty AE list and reads back the menu the plug-in put into it. If
// the status is anything but noErr, the list is not read and an empty vector comes back. The
// status is reported only when the caller passes somewhere to store it.
std::vector<MenuEntry> examine(ContextualMenuInterfaceStruct** interface, const AEDesc* context,
                               OSStatus* status = nullptr) {
    AEDescOwner list;
    // This is EXPECT_EQ and not ASSERT_EQ because gtest's ASSERT macros can only be used in
    // functions that return void.
    EXPECT_EQ(AECreateList(nullptr, 0, false, list.initializeInto()), noErr);
    OSStatus result = (*interface)->ExamineContext(interface, context, list.get());
    if (status)
        *status = result;
    return result == noErr ? readMenu(list.get()) : std::vector<MenuEntry>{};
}

// The log expected below has a line for the factory and one for each interface call, each with the
// descriptor type and text it saw. That shows every call made through the interface reached the
// plug-in's own code.
TEST(PluginLoaderTest, LoadsTheRecorderAndEveryCallReachesIt) {
    TempHome home;
    auto log = home.root() / "calls.log";
    // The variable is set before loading because the factory call is already logged ("Factory" is
    // the first line). The final argument 1 overwrites any value left by an earlier test.
    setenv("KEYVANE_TEST_PLUGIN_LOG", log.c_str(), 1);

    LoadResult loaded = loadCapturingOutput(builtTestPlugin("Recorder"));
    ASSERT_NE(loaded.interface, nullptr) << loaded.output;
    // A successful load prints nothing at all, so any output here would mean something went wrong.
    EXPECT_EQ(loaded.output, "");

    AEDescOwner context;
    ASSERT_EQ(CreateUniTextDescFromCFString(CFSTR("some text"), context.initializeInto()), noErr);
    auto menu = examine(loaded.interface, context.get());
    // The expected titles are Alpha, "-", Nested, Gamma and Gamma Alternate. "-" is the title
    // given to the separator, which the next line checks by its attribute.
    ASSERT_EQ(titles(menu), (std::vector<std::string>{"Alpha", "-", "Nested", "Gamma", "Gamma Alternate"}));
    EXPECT_EQ(menu[1].attributes, UInt32(kMenuItemAttrSeparator));
    ASSERT_TRUE(menu[2].hasSubmenu);
    EXPECT_EQ(titles(menu[2].submenu), std::vector<std::string>{"Beta"});
    EXPECT_EQ(menu[2].submenu[0].commandID, 2u);
    EXPECT_EQ(menu[3].attributes, UInt32(kMenuItemAttrDynamic));
    EXPECT_EQ(menu[4].modifiers, UInt32(kMenuOptionModifier));

    (*loaded.interface)->HandleSelection(loaded.interface, context.get(), 3);
    (*loaded.interface)->PostMenuCleanup(loaded.interface);
    // The log checks order as well as content: factory, examine, the selection with command 3 and
    // its context, then cleanup.
    EXPECT_EQ(testsupport::readFile(log),
              "Factory\nExamineContext utxt some text\nHandleSelection 3 utxt some text\nPostMenuCleanup\n");

    // The variable is cleared so that plug-ins loaded by later tests in the same process do not
    // write to this log.
    unsetenv("KEYVANE_TEST_PLUGIN_LOG");
    // The hosts keep their interfaces for good; the test gives its reference back to stay leak-free.
    (*loaded.interface)->Release(loaded.interface);
}

// Each factory in this bundle gives its instance a different menu title, so the one title returned
// shows which factory was used.
TEST(PluginLoaderTest, OnlyTheFirstOfTwoFactoriesIsInstantiated) {
    LoadResult loaded = loadCapturingOutput(builtTestPlugin("TwoFactories"));
    ASSERT_NE(loaded.interface, nullptr) << loaded.output;
    // A typeNull descriptor with no data works as an empty context for an examine call.
    AEDesc none = {typeNull, nullptr};
    EXPECT_EQ(titles(examine(loaded.interface, &none)), std::vector<std::string>{"From First Factory"});
    (*loaded.interface)->Release(loaded.interface);
}

// Each case must return null and print its own message. The messages are compared byte for byte,
// including the leading newline and whether a trailing newline is present.
TEST(PluginLoaderTest, EachFailureWritesItsMessage) {
    TempHome home;
    // This bundle is made on the spot with an empty last argument. The table below expects it to
    // report 0 factories for the plug-in type.
    fs::path noFactories = makeBundle(home.root(), "NoFactories.plugin", "");

    struct Case {
        const char* what;
        fs::path bundle;
        std::string message;
    };
    // The four cases follow the order of the loader's steps: creating the plug-in, finding
    // factories, creating the instance, and asking for the interface.
    const Case cases[] = {
        {"no such folder", home.root() / "Missing.plugin", "\nLoadPlugin: Failed to CFPlugInCreate."},
        {"no factory for the type", noFactories,
         "\nLoadPlugin: CFPlugInFindFactoriesForPlugInTypeInPlugIn found 0 factories\n"},
        {"factory returns NULL", builtTestPlugin("NullFactory"),
         "\nLoadPlugin: Failed to CFPlugInInstanceCreate.\n"},
        {"QueryInterface leaves the slot empty", builtTestPlugin("NoInterface"),
         "\nLoadPlugin: Failed to find CM plugin interface.\n"},
    };
    for (const auto& c : cases) {
        LoadResult loaded = loadCapturingOutput(c.bundle);
        EXPECT_EQ(loaded.interface, nullptr) << c.what;
        EXPECT_EQ(loaded.output, c.message) << c.what;
    }

    ::testing::internal::CaptureStdout();
    // A null URL fails at the first step and prints the same message as a folder that does not
    // exist.
    EXPECT_EQ(LoadPlugin(nullptr), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nLoadPlugin: Failed to CFPlugInCreate.");
}

// The interface pointers here are made-up addresses that are never dereferenced. The chain
// functions only store them and hand them back.
TEST(LoadedPluginChainTest, FindsByURLEqualityNewestFirst) {
    EXPECT_EQ(FindLoadedPlugin(nullptr, fileURL("/a.plugin", true).get()), nullptr) << "empty chain";

    auto* first = reinterpret_cast<ContextualMenuInterfaceStruct**>(0x1000);
    auto* second = reinterpret_cast<ContextualMenuInterfaceStruct**>(0x2000);
    auto* third = reinterpret_cast<ContextualMenuInterfaceStruct**>(0x3000);
    LoadedPlugin* head = nullptr;
    // Each add returns the new head. The test then looks records up by URL value, as the
    // expectations below show.
    head = AddLoadedPluginToChain(head, fileURL("/a.plugin", true).get(), first);
    head = AddLoadedPluginToChain(head, fileURL("/b.plugin", true).get(), second);
    // The URL equals the one for first but is a separate CFURL object, so the lookup must compare
    // by value, not by pointer.
    head = AddLoadedPluginToChain(head, fileURL("/a.plugin", true).get(), third);
    // A record with a null URL must never match a lookup, not even a lookup for a null URL.
    head = AddLoadedPluginToChain(head, nullptr, first);
    // A record with a URL but a null interface is kept in the chain, but lookups pass over it.
    head = AddLoadedPluginToChain(head, fileURL("/c.plugin", true).get(), nullptr);

    EXPECT_EQ(FindLoadedPlugin(head, fileURL("/a.plugin", true).get()), third)
        << "an equal URL that is another object is found; the newest record wins";
    EXPECT_EQ(FindLoadedPlugin(head, fileURL("/b.plugin", true).get()), second);
    EXPECT_EQ(FindLoadedPlugin(head, fileURL("/c.plugin", true).get()), nullptr)
        << "records without interface are skipped";
    EXPECT_EQ(FindLoadedPlugin(head, fileURL("/d.plugin", true).get()), nullptr);
    EXPECT_EQ(FindLoadedPlugin(head, nullptr), nullptr);

    auto url = fileURL("/e.plugin", true);
    // The retain count is read before and after adding, to show the chain takes its own reference
    // to the URL and gives it back when released.
    CFIndex before = CFGetRetainCount(url.get());
    head = AddLoadedPluginToChain(head, url.get(), first);
    EXPECT_EQ(CFGetRetainCount(url.get()), before + 1) << "the record retains its URL";
    ReleaseLoadedPluginChain(head);
    EXPECT_EQ(CFGetRetainCount(url.get()), before) << "and releases it with the chain";
    // Releasing an empty chain is accepted and does nothing.
    ReleaseLoadedPluginChain(nullptr);
}

// This is the cache pattern a host uses: look the URL up, load the plug-in only on a miss, then
// add it to the chain. Three uses must give one record.
TEST(LoadedPluginChainTest, CachePatternLoadsOnce) {
    auto url = fileURL(builtTestPlugin("TwoFactories").string(), true);
    LoadedPlugin* chain = nullptr;
    for (int use = 0; use < 3; ++use) {
        ContextualMenuInterfaceStruct** interface = FindLoadedPlugin(chain, url.get());
        if (!interface) {
            interface = LoadPlugin(url.get());
            ASSERT_NE(interface, nullptr);
            chain = AddLoadedPluginToChain(chain, url.get(), interface);
        }
    }
    ASSERT_NE(chain, nullptr);
    // If the lookup had failed after the first load, a second record would sit behind the head.
    EXPECT_EQ(chain->next, nullptr) << "loaded on first use only";
    (*chain->interface)->Release(chain->interface);
    ReleaseLoadedPluginChain(chain);
}

} // namespace
