// PluginListTests.cpp - listing the Contextual Menu Items folders and the architecture test, on real
// folders of a temporary home.
#include "CommonTestSupport.h"
#include "PluginBundles.h"

#include <HostArchitecture.h>
#include <PluginList.h>

#include <Carbon/Files.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace commontest;
using testsupport::TempHome;

namespace {

// The ELF machine of this process, and one that is not.
#if defined(__x86_64__)
constexpr uint16_t kHostMachine = 62;
constexpr uint16_t kForeignMachine = 183; // AArch64
#elif defined(__aarch64__)
constexpr uint16_t kHostMachine = 183;
constexpr uint16_t kForeignMachine = 62;
#else
// On any other processor, the other machine number is the one used as foreign.
constexpr uint16_t kHostMachine = 3;
constexpr uint16_t kForeignMachine = 62;
#endif

// Folder URLs may end in a slash, so trailing slashes are trimmed to compare against plain paths.
// A lone "/" is kept, and a null array gives an empty vector.
std::vector<std::string> paths(CFArrayRef urls) {
    std::vector<std::string> result;
    for (CFIndex i = 0; urls && i < CFArrayGetCount(urls); ++i) {
        std::string path = pathOf(static_cast<CFURLRef>(CFArrayGetValueAtIndex(urls, i)));
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        result.push_back(path);
    }
    return result;
}

// The markers "<no ref>" and "<null>" make a failure show in the EXPECT_EQ message rather than
// crash. The result is sorted because directory order is not fixed.
std::vector<std::string> listFolder(const fs::path& folder, UInt32 kind, CFStringRef extension) {
    FSRef ref;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.c_str()), &ref, nullptr) != noErr)
        return {"<no ref>"};
    CFRetainPtr<CFMutableArrayRef> items = adoptCF(CreateItemURLArrayForDirectory(&ref, kind, extension));
    if (!items)
        return {"<null>"};
    auto result = paths(items.get());
    std::sort(result.begin(), result.end());
    return result;
}

bool loadable(const fs::path& bundle) {
    return IsPluginLoadable(fileURL(bundle.string(), true).get());
}

// The same Recorder.plugin name sits in both the user and the system folder, and both must appear.
// The order is user, then local, then system.
TEST(PluginListTest, ListsUserThenLocalThenSystemKeepingDuplicates) {
    TempHome home;
    auto user = installBundle(builtTestPlugin("Recorder"), userItemsFolder(home), "Recorder.plugin");
    auto local =
        installBundle(builtTestPlugin("TwoFactories"), localItemsFolder(home), "TwoFactories.plugin");
    auto system = installBundle(builtTestPlugin("Recorder"), systemItemsFolder(home), "Recorder.plugin");

    CFRetainPtr<CFMutableArrayRef> plugins = adoptCF(BuildCMPluginList());
    ASSERT_TRUE(plugins);
    EXPECT_EQ(paths(plugins.get()),
              (std::vector<std::string>{user.string(), local.string(), system.string()}));
}

// With no user folder, the local and system entries still appear in order. A second temporary home
// with no folders at all must still give a non-null, empty array.
TEST(PluginListTest, MissingFoldersContributeNothing) {
    TempHome home;
    auto local = installBundle(builtTestPlugin("Recorder"), localItemsFolder(home), "Recorder.plugin");
    auto system =
        installBundle(builtTestPlugin("NullFactory"), systemItemsFolder(home), "NullFactory.plugin");
    CFRetainPtr<CFMutableArrayRef> plugins = adoptCF(BuildCMPluginList());
    EXPECT_EQ(paths(plugins.get()), (std::vector<std::string>{local.string(), system.string()}));

    TempHome empty;
    plugins = adoptCF(BuildCMPluginList());
    ASSERT_TRUE(plugins) << "a list, even with no folder at all";
    EXPECT_EQ(CFArrayGetCount(plugins.get()), 0);
}

// Only X.PLUGIN qualifies: the extension is matched in any case, y.plugin is a plain file, and
// z.bundle and noextension have the wrong extension.
TEST(PluginListTest, OnlyFoldersWithThePluginExtensionInAnyCaseAreListed) {
    TempHome home;
    fs::path folder = userItemsFolder(home);
    auto upper = installBundle(builtTestPlugin("Recorder"), folder, "X.PLUGIN");
    testsupport::writeFile(folder / "y.plugin", "not a folder");
    installBundle(builtTestPlugin("Recorder"), folder, "z.bundle");
    installBundle(builtTestPlugin("Recorder"), folder, "noextension");
    CFRetainPtr<CFMutableArrayRef> plugins = adoptCF(BuildCMPluginList());
    EXPECT_EQ(paths(plugins.get()), (std::vector<std::string>{upper.string()}));
}

// The 32-bit Intel case is loadable only when the host is itself i386. A universal Mach-O passes
// as long as one of its slices matches the host. n gives every bundle a distinct name, since they
// all share one folder.
TEST(PluginListTest, IsPluginLoadableChecksTheExecutableArchitecture) {
    TempHome home;
    fs::path folder = home.root() / "bundles";
    struct Case {
        const char* what;
        std::string executable;
        bool expected;
    };
    const Case cases[] = {
        {"host architecture", elfHeader(kHostMachine), true},
        {"another architecture only", elfHeader(kForeignMachine), false},
        {"32-bit Intel only", elfHeader(3, false),
         kHostExecutableArchitecture == kCFBundleExecutableArchitectureI386},
        {"universal with the host architecture",
         universalMachO(
             {kCFBundleExecutableArchitecturePPC, static_cast<uint32_t>(kHostExecutableArchitecture)}),
         true},
        {"universal without it",
         universalMachO({kCFBundleExecutableArchitecturePPC, kCFBundleExecutableArchitecturePPC64}), false},
        {"unreadable header", "#!/bin/sh\n", false},
    };
    int n = 0;
    for (const auto& c : cases)
        EXPECT_EQ(loadable(makeBundle(folder, "b" + std::to_string(n++) + ".plugin", c.executable)),
                  c.expected)
            << c.what;

    EXPECT_FALSE(loadable(makeBundle(folder, "noexec.plugin", ""))) << "no executable";
    EXPECT_FALSE(loadable(folder / "missing.plugin")) << "no bundle";
    EXPECT_FALSE(IsPluginLoadable(nullptr));
    EXPECT_TRUE(loadable(builtTestPlugin("Recorder"))) << "a bundle built by CMake";
}

// Bundles whose executable is for another processor, or that have no executable, are dropped from
// the list.
TEST(PluginListTest, BundlesForAnotherArchitectureAreLeftOut) {
    TempHome home;
    auto good = makeBundle(userItemsFolder(home), "Good.plugin", elfHeader(kHostMachine));
    makeBundle(userItemsFolder(home), "Foreign.plugin", elfHeader(kForeignMachine));
    makeBundle(userItemsFolder(home), "Empty.plugin", "");
    CFRetainPtr<CFMutableArrayRef> plugins = adoptCF(BuildCMPluginList());
    EXPECT_EQ(paths(plugins.get()), (std::vector<std::string>{good.string()}));
}

// The broken bundles come prebuilt from a folder fixed at compile time.
fs::path brokenBundle(const std::string& name) {
    return fs::path(KEYVANE_BROKEN_BUNDLES_DIR) / (name + ".plugin");
}

TEST(PluginListTest, BundlesThatCannotBeLoadedAreLeftOutWithALineSayingWhy) {
    TempHome home;
    auto good = installBundle(builtTestPlugin("Recorder"), userItemsFolder(home), "Recorder.plugin");
    struct Case {
        fs::path bundle;
        std::string reason;
    };
    const Case cases[] = {
        {installBundle(brokenBundle("BrokenInfo"), userItemsFolder(home), "BrokenInfo.plugin"),
         "its Contents/Info.plist is missing or is not a property list"},
        {installBundle(brokenBundle("NoExecutable"), localItemsFolder(home), "NoExecutable.plugin"),
         "its executable Contents/MacOS/NoExecutable is missing"},
        {makeBundle(localItemsFolder(home), "Foreign.plugin", elfHeader(kForeignMachine)),
         "its executable holds no code for this processor"},
        {[&] {
             // The Nameless bundle is built inline: its Info.plist has a CFBundleName but no
             // CFBundleExecutable.
             auto bundle = systemItemsFolder(home) / "Nameless.plugin";
             testsupport::writeFile(
                 bundle / "Contents/Info.plist",
                 "<plist version=\"1.0\"><dict><key>CFBundleName</key><string>N</string></dict></plist>");
             return bundle;
         }(),
         "its Info.plist names no executable (CFBundleExecutable)"},
    };

    // kCFTypeArrayCallBacks make the array retain each URL added to it, so the URLs outlive the
    // listing call.
    CFRetainPtr<CFMutableArrayRef> unloadable =
        adoptCF(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    testing::internal::CaptureStdout();
    CFRetainPtr<CFMutableArrayRef> plugins = adoptCF(BuildCMPluginList(unloadable.get()));
    std::string output = testing::internal::GetCapturedStdout();

    EXPECT_EQ(paths(plugins.get()), std::vector<std::string>{good.string()});
    std::vector<std::string> leftOut;
    for (const Case& c : cases) {
        std::string line = "BuildCMPluginList: left out " + c.bundle.string() + ": " + c.reason + "\n";
        EXPECT_NE(output.find(line), std::string::npos) << "no line\n  " << line << "in\n" << output;
        leftOut.push_back(c.bundle.string());
    }
    // The newline count must equal the four cases, so a bundle must print exactly one line and
    // nothing else may print. The unloadable array fills in folder order: user, local, local, then
    // system.
    EXPECT_EQ(static_cast<size_t>(std::count(output.begin(), output.end(), '\n')), std::size(cases))
        << output;
    EXPECT_EQ(paths(unloadable.get()), leftOut) << "in the order of the folders";

    // Output is captured and thrown away here, so the listing without the array is checked only
    // for its result.
    testing::internal::CaptureStdout();
    plugins = adoptCF(BuildCMPluginList());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(paths(plugins.get()), std::vector<std::string>{good.string()})
        << "the same list without the out list";
}

// However the user, all-users and system folders are reached, the plug-ins of one folder show once. The
// all-users folder is among the data folders (a/share), the system's in the library folder beside the
// last one (b/lib/<triplet>).
TEST(PluginListTest, AFolderThatTwoDomainsShareIsListedOnce) {
    TempHome home;
    const fs::path a = home.root() / "a";
    const fs::path b = home.root() / "b";
    auto first =
        installBundle(builtTestPlugin("Recorder"), a / "share/contextual-menu-items", "First.plugin");
    auto second = installBundle(builtTestPlugin("Recorder"),
                                b / MACPLATFORM_ARCH_LIBDIR / "contextual-menu-items", "Second.plugin");
    fs::create_directory_symlink(a, home.root() / "link-to-a");
    struct Case {
        const char* what;
        std::string dataHome;
        std::string dataDirs;
        std::vector<std::string> expected;
    };
    const std::string user = home.dataHome().string();
    const std::string aShare = (a / "share").string();
    const std::string bShare = (b / "share").string();
    // A trailing slash or a symlink must resolve to the same folder. When XDG_DATA_HOME is aShare,
    // first is listed in the user slot and aShare is skipped later. When XDG_DATA_HOME is b's
    // library folder, second is found first as the user's folder and is not repeated as the
    // system's. Only the system folder beside b holds second, since nothing is in b/share.
    const Case cases[] = {
        {"two folders", user, aShare + ":" + bShare, {first.string(), second.string()}},
        {"a one-entry list", user, aShare, {first.string()}},
        {"one folder written two ways", user, aShare + ":" + aShare + "/", {first.string()}},
        {"one folder and a link to it",
         user,
         aShare + ":" + (home.root() / "link-to-a/share").string(),
         {first.string()}},
        {"the user's folder listed for all users too",
         aShare,
         aShare + ":" + bShare,
         {first.string(), second.string()}},
        {"the user's folder is the system's",
         (b / MACPLATFORM_ARCH_LIBDIR).string(),
         aShare + ":" + bShare,
         {second.string(), first.string()}},
    };
    for (const Case& c : cases) {
        // These settings replace the ones TempHome set up, and each case sets both again before
        // listing.
        setenv("XDG_DATA_HOME", c.dataHome.c_str(), 1);
        setenv("XDG_DATA_DIRS", c.dataDirs.c_str(), 1);
        CFRetainPtr<CFMutableArrayRef> plugins = adoptCF(BuildCMPluginList());
        EXPECT_EQ(paths(plugins.get()), c.expected) << c.what;
    }
}

TEST(PluginListTest, CreateItemURLArrayForDirectoryFiltersByKindAndExtension) {
    TempHome home;
    fs::path folder = home.root() / "items";
    // More than one bulk read's worth of items.
    std::vector<std::string> files, folders;
    // Even indexes get ".TXT" and odd ones ".txt", so the filter "txt" has to match
    // case-insensitively. "Plugin" likewise matches ".plugin".
    for (int i = 0; i < 13; ++i) {
        auto file = folder / ("file" + std::to_string(i) + (i % 2 ? ".txt" : ".TXT"));
        testsupport::writeFile(file, "x");
        files.push_back(file.string());
        auto sub = folder / ("folder" + std::to_string(i) + ".plugin");
        fs::create_directories(sub);
        folders.push_back(sub.string());
    }
    testsupport::writeFile(folder / "README", "no extension");
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());

    EXPECT_EQ(listFolder(folder, kItemKindNotFolders, CFSTR("txt")), files);
    EXPECT_EQ(listFolder(folder, kItemKindFolders, CFSTR("Plugin")), folders);
    EXPECT_EQ(listFolder(folder, kItemKindFolders, CFSTR("txt")), std::vector<std::string>{});
    // 13 files, 13 folders and README make 27 items. Kind 7 is treated as all, and
    // kItemKindNotFolders without an extension filter gives the 13 files plus README, 14 in all.
    EXPECT_EQ(listFolder(folder, kItemKindAll, nullptr).size(), files.size() + folders.size() + 1);
    EXPECT_EQ(listFolder(folder, 7, nullptr).size(), files.size() + folders.size() + 1)
        << "any other kind: all";
    EXPECT_EQ(listFolder(folder, kItemKindNotFolders, nullptr).size(), files.size() + 1);

    fs::create_directories(home.root() / "empty");
    EXPECT_EQ(listFolder(home.root() / "empty", kItemKindAll, nullptr), std::vector<std::string>{});
    // README has a valid ref but is not a folder, so the listing returns null, shown as "<null>".
    EXPECT_EQ(listFolder(folder / "README", kItemKindAll, nullptr), std::vector<std::string>{"<null>"})
        << "a file cannot be opened as a folder";
    EXPECT_EQ(CreateItemURLArrayForDirectory(nullptr, kItemKindAll, nullptr), nullptr);
}

} // namespace
