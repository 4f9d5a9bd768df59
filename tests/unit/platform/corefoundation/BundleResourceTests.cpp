// BundleResourceTests.cpp - resources in subfolders of a CMake-built bundle, and its code.
#include "CraftedBundle.h"

#include <CoreFoundation/CFArray.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <vector>

namespace fs = std::filesystem;
using namespace bundletest;

namespace {

// The bundle comes from the build tree under the test support bundle folder, not from a temporary
// home, so these tests check the resources it was built with; the space in its name makes paths
// with spaces part of every lookup.
fs::path probeFolder() {
    return testsupport::bundleDir() / "bundles-tests" / "Resource Probe.plugin";
}

// A null array gives an empty vector, because the `urls &&` guard stops the loop before
// CFArrayGetCount is called. That lets a failed copy compare equal to an empty expectation.
std::vector<std::string> pathsOf(CFArrayRef urls) {
    std::vector<std::string> paths;
    for (CFIndex i = 0; urls && i < CFArrayGetCount(urls); ++i)
        paths.push_back(pathOf(static_cast<CFURLRef>(CFArrayGetValueAtIndex(urls, i))));
    return paths;
}

// Lists a folder in raw readdir order, with no sorting, so the result shows whether the bundle
// lists resources in the order the directory yields them. An empty extension keeps every entry,
// including subfolders. A folder that cannot be opened gives an empty list.
std::vector<std::string> readdirOrder(const fs::path& folder, const std::string& extension) {
    std::vector<std::string> paths;
    DIR* dir = opendir(folder.c_str());
    while (dir && (true)) {
        // A null entry means the end of the directory, or a read error; either one ends the
        // listing.
        dirent* entry = readdir(dir);
        if (!entry)
            break;
        std::string name = entry->d_name;
        // readdir reports the self and parent entries, and the bundle must not list them, so they
        // are dropped here.
        if (name == "." || name == "..")
            continue;
        if (extension.empty() || fs::path(name).extension() == "." + extension)
            paths.push_back((folder / name).string());
    }
    if (dir)
        closedir(dir);
    return paths;
}

} // namespace

TEST(BundleResources, FindsResourcesByNameTypeAndSubfolder) {
    auto bundle = bundleAt(probeFolder());
    ASSERT_TRUE(bundle) << probeFolder();
    fs::path resources = probeFolder() / "Contents/Resources";
    struct Case {
        CFStringRef name, type, subFolder;
        fs::path expected; // empty: not found
    };
    // The cases cover a name split from its type, a full name with a null type, a type with a
    // leading dot, one-level and two-level subfolders, and a subfolder as the resource itself. The
    // misses cover Check.png looked for at the top level when it lives only in Bezel Images, a
    // type that is not there, and a subfolder that does not exist.
    const Case cases[] = {
        {CFSTR("Readme"), CFSTR("txt"), nullptr, resources / "Readme.txt"},
        {CFSTR("Readme.txt"), nullptr, nullptr, resources / "Readme.txt"},
        {CFSTR("Readme"), CFSTR(".txt"), nullptr, resources / "Readme.txt"},
        {CFSTR("Check"), CFSTR("png"), CFSTR("Bezel Images"), resources / "Bezel Images/Check.png"},
        {CFSTR("Deep"), CFSTR("scpt"), CFSTR("Scripts/Nested"), resources / "Scripts/Nested/Deep.scpt"},
        {CFSTR("Nested"), nullptr, CFSTR("Scripts"), resources / "Scripts/Nested"},
        {CFSTR("Check"), CFSTR("png"), nullptr, {}},
        {CFSTR("Check"), CFSTR("gif"), CFSTR("Bezel Images"), {}},
        {CFSTR("Readme"), CFSTR("txt"), CFSTR("No Such Folder"), {}},
    };
    for (const Case& c : cases) {
        // text returns "" for a null string, so a null type or subfolder shows as an empty part of
        // the trace.
        SCOPED_TRACE(text(c.name) + "." + text(c.type) + " in " + text(c.subFolder));
        auto url = adoptCF(CFBundleCopyResourceURL(bundle.get(), c.name, c.type, c.subFolder));
        // A miss must come back as a null URL; pathOf turns that into "", which matches the empty
        // expected path.
        EXPECT_EQ(pathOf(url.get()), c.expected.empty() ? "" : c.expected.string());
    }
    // This call takes the bundle's URL, not a bundle object, so the lookup is checked without the
    // bundle that was created above.
    auto inDirectory = adoptCF(CFBundleCopyResourceURLInDirectory(urlFor(probeFolder()).get(), CFSTR("Cross"),
                                                                  CFSTR("png"), CFSTR("Bezel Images")));
    EXPECT_EQ(pathOf(inDirectory.get()), (resources / "Bezel Images/Cross.png").string());
    auto resourcesURL = adoptCF(CFBundleCopyResourcesDirectoryURL(bundle.get()));
    EXPECT_EQ(pathOf(resourcesURL.get()), resources.string());
}

TEST(BundleResources, ListsResourcesOfATypeOrAll) {
    auto bundle = bundleAt(probeFolder());
    ASSERT_TRUE(bundle);
    fs::path bezels = probeFolder() / "Contents/Resources/Bezel Images";

    auto pngs = adoptCF(CFBundleCopyResourceURLsOfType(bundle.get(), CFSTR("png"), CFSTR("Bezel Images")));
    EXPECT_EQ(pathsOf(pngs.get()), readdirOrder(bezels, "png"));
    EXPECT_EQ(pathsOf(pngs.get()).size(), 2u);

    auto all = adoptCF(CFBundleCopyResourceURLsOfType(bundle.get(), nullptr, CFSTR("Bezel Images")));
    EXPECT_EQ(pathsOf(all.get()), readdirOrder(bezels, ""));
    EXPECT_EQ(pathsOf(all.get()).size(), 3u);

    // An empty type string must act like a null one and list everything. Scripts therefore gives
    // two entries, one of which is the Nested folder.
    auto scripts = adoptCF(CFBundleCopyResourceURLsOfType(bundle.get(), CFSTR(""), CFSTR("Scripts")));
    std::vector<std::string> scriptPaths = pathsOf(scripts.get());
    EXPECT_EQ(scriptPaths.size(), 2u);
    for (CFIndex i = 0; i < CFArrayGetCount(scripts.get()); ++i) {
        auto url = static_cast<CFURLRef>(CFArrayGetValueAtIndex(scripts.get(), i));
        // Every listed URL must carry the directory flag exactly when the path on disk is a
        // folder, so the Nested entry ends with a slash and plain files do not.
        EXPECT_EQ(bool(CFURLHasDirectoryPath(url)), fs::is_directory(pathOf(url)));
    }

    auto none = adoptCF(CFBundleCopyResourceURLsOfType(bundle.get(), CFSTR("png"), CFSTR("No Such Folder")));
    // A missing subfolder must give an empty array, not null, so callers can count the result
    // without checking it first.
    ASSERT_TRUE(none);
    EXPECT_EQ(CFArrayGetCount(none.get()), 0);
}

TEST(BundleResources, LocalisedResourcesAreFoundToo) {
    testsupport::TempHome home;
    fs::path folder = home.root() / "Localised.app";
    // The development region is fr. Localizable.strings exists only in fr.lproj, and Other.strings
    // only in en.lproj.
    layOut(folder, infoPlist("<key>CFBundleDevelopmentRegion</key><string>fr</string>"));
    testsupport::writeFile(folder / "Contents/Resources/fr.lproj/Localizable.strings", "\"a\" = \"b\";");
    testsupport::writeFile(folder / "Contents/Resources/en.lproj/Other.strings", "");
    auto bundle = bundleAt(folder);
    auto strings =
        adoptCF(CFBundleCopyResourceURL(bundle.get(), CFSTR("Localizable"), CFSTR("strings"), nullptr));
    EXPECT_EQ(pathOf(strings.get()), (folder / "Contents/Resources/fr.lproj/Localizable.strings").string());
    // Other.strings is not in the development region's folder, yet it must still be found in
    // en.lproj.
    auto other = adoptCF(CFBundleCopyResourceURL(bundle.get(), CFSTR("Other"), CFSTR("strings"), nullptr));
    EXPECT_EQ(pathOf(other.get()), (folder / "Contents/Resources/en.lproj/Other.strings").string());
}

TEST(BundleResources, LoadsTheCodeAndFindsItsFunctions) {
    auto bundle = bundleAt(probeFolder());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(text(CFBundleGetIdentifier(bundle.get())), "org.keyvane.tests.resource-probe");
    // ASSERT stops the test if loading fails, because the symbol lookup below depends on loaded
    // code.
    ASSERT_TRUE(CFBundleLoadExecutable(bundle.get()));
    EXPECT_TRUE(CFBundleIsExecutableLoaded(bundle.get()));
    using Answer = int (*)();
    auto answer = reinterpret_cast<Answer>(
        CFBundleGetFunctionPointerForName(bundle.get(), CFSTR("ResourceProbeAnswer")));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // A name the loaded code does not export must give null.
    EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle.get(), CFSTR("NoSuchFunction")), nullptr);
}
