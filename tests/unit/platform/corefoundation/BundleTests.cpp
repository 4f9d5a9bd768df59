// BundleTests.cpp - creating bundles, their Info.plist values, executables, and the main bundle.
#include "CraftedBundle.h"

#include <CoreFoundation/CFDictionary.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace bundletest;
using testsupport::TempHome;

namespace {

const std::string kProbeInfo =
    infoPlist("<key>CFBundleExecutable</key><string>exe</string>"
              "<key>CFBundleIdentifier</key><string>org.keyvane.tests.crafted</string>"
              "<key>CFBundlePackageType</key><string>APPL</string>"
              "<key>CFBundleSignature</key><string>KA32</string>"
              "<key>CFBundleVersion</key><string>1.2</string>");

// Reads the link /proc/self/exe, so this helper needs a /proc file system. readlink does not add a
// terminator, so the string is built from the returned length; one byte of the buffer is held
// back. A failure returns "".
std::string selfExecutable() {
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : "";
}

} // namespace

TEST(Bundle, InfoDictionaryValues) {
    TempHome home;
    fs::path folder = home.root() / "Agent.app";
    // The executable is a shell script. None of the checks in this test load code, so a script is
    // enough.
    layOut(folder, kProbeInfo, std::string("#!/bin/sh\n"));
    auto bundle = bundleAt(folder);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(CFGetTypeID(bundle.get()), CFBundleGetTypeID());

    EXPECT_EQ(text(CFBundleGetIdentifier(bundle.get())), "org.keyvane.tests.crafted");
    CFTypeRef version = CFBundleGetValueForInfoDictionaryKey(bundle.get(), kCFBundleVersionKey);
    ASSERT_TRUE(version && CFGetTypeID(version) == CFStringGetTypeID());
    EXPECT_EQ(text(static_cast<CFStringRef>(version)), "1.2");
    EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(bundle.get(), CFSTR("NoSuchKey")), nullptr);

    UInt32 type = 0, creator = 0;
    CFBundleGetPackageInfo(bundle.get(), &type, &creator);
    EXPECT_EQ(type, static_cast<UInt32>('APPL'));
    EXPECT_EQ(creator, static_cast<UInt32>('KA32'));

    auto bundleURL = adoptCF(CFBundleCopyBundleURL(bundle.get()));
    EXPECT_EQ(pathOf(bundleURL.get()), folder.string());
    auto executable = adoptCF(CFBundleCopyExecutableURL(bundle.get()));
    EXPECT_EQ(pathOf(executable.get()), (folder / "Contents/MacOS/exe").string());

    // Lookup by identifier must return the very bundle object created above while it is still
    // alive. An identifier no bundle declares must give null.
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("org.keyvane.tests.crafted")), bundle.get());
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("org.keyvane.tests.nobody")), nullptr);
}

TEST(Bundle, OneObjectPerFolder) {
    TempHome home;
    fs::path folder = home.root() / "Same.plugin";
    layOut(folder, kProbeInfo);
    auto first = bundleAt(folder);
    // The second URL spells the same folder with "/./" and a trailing slash. Both spellings must
    // resolve to one shared object, not two equal ones.
    auto second = adoptCF(CFBundleCreate(nullptr, urlFor(home.root().string() + "/./Same.plugin/").get()));
    EXPECT_EQ(first.get(), second.get());
}

TEST(Bundle, MissingFolderOrFileIsNoBundle) {
    TempHome home;
    // Three inputs give no bundle: a folder that does not exist, a regular file with a bundle-like
    // name, and a null URL.
    EXPECT_FALSE(bundleAt(home.root() / "Nothing.plugin"));
    testsupport::writeFile(home.root() / "File.plugin", "x");
    EXPECT_FALSE(bundleAt(home.root() / "File.plugin"));
    EXPECT_EQ(CFBundleCreate(nullptr, nullptr), nullptr);
}

TEST(Bundle, BadInfoPlistMeansAnEmptyDictionary) {
    TempHome home;
    const std::optional<std::string> plists[] = {
        std::nullopt,
        std::string("<?xml version=\"1.0\"?><plist><dict><key>CFBundleExecutable</key>"), // cut short
        std::string("\x00\x01\x02garbage", 10),
        infoPlist("").replace(infoPlist("").find("<dict>"), 13, "<array></array>"), // not a dictionary
    };
    int index = 0;
    for (const auto& plist : plists) {
        // Each plist gets its own folder name, because bundles are shared per folder; reusing a
        // folder could return the object from an earlier case.
        fs::path folder = home.root() / ("Bad" + std::to_string(index++) + ".plugin");
        // Every case also writes Contents/MacOS/exe. The checks below show that the file alone
        // does not give an executable URL, an architecture list or a successful load when the
        // Info.plist cannot be read.
        layOut(folder, plist, std::string("code"));
        auto bundle = bundleAt(folder);
        ASSERT_TRUE(bundle);
        CFDictionaryRef info = CFBundleGetInfoDictionary(bundle.get());
        // An unreadable or missing Info.plist must still give a dictionary, empty rather than
        // null.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(CFDictionaryGetCount(info), 0);
        EXPECT_EQ(CFBundleGetIdentifier(bundle.get()), nullptr);
        EXPECT_EQ(CFBundleCopyExecutableURL(bundle.get()), nullptr);
        EXPECT_EQ(CFBundleCopyExecutableArchitectures(bundle.get()), nullptr);
        EXPECT_FALSE(CFBundleLoadExecutable(bundle.get()));
        UInt32 type = 0;
        CFBundleGetPackageInfo(bundle.get(), &type, nullptr);
        EXPECT_EQ(type, 0x3F3F3F3Fu); // "????"
    }
}

TEST(Bundle, ExecutablesThatAreMissingOrUnloadable) {
    TempHome home;
    fs::path folder = home.root() / "Broken.plugin";
    // No executable file is written yet, so the URL lookup and the load fail at first.
    layOut(folder, kProbeInfo);
    auto bundle = bundleAt(folder);
    EXPECT_EQ(CFBundleCopyExecutableURL(bundle.get()), nullptr);
    EXPECT_FALSE(CFBundleLoadExecutable(bundle.get()));

    testsupport::writeFile(folder / "Contents/MacOS/exe", "this is not a shared object");
    testsupport::writeFile(folder / "Contents/MacOS/helper", "#!/bin/sh\n");
    auto executable = adoptCF(CFBundleCopyExecutableURL(bundle.get()));
    EXPECT_TRUE(executable);
    // The file exists but is not a shared object, so loading fails. Nothing is marked loaded, and
    // no symbol can be found.
    EXPECT_FALSE(CFBundleLoadExecutable(bundle.get()));
    EXPECT_FALSE(CFBundleIsExecutableLoaded(bundle.get()));
    EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle.get(), CFSTR("anything")), nullptr);

    auto helper = adoptCF(CFBundleCopyAuxiliaryExecutableURL(bundle.get(), CFSTR("helper")));
    EXPECT_EQ(pathOf(helper.get()), (folder / "Contents/MacOS/helper").string());
    EXPECT_EQ(CFBundleCopyAuxiliaryExecutableURL(bundle.get(), CFSTR("absent")), nullptr);
    // A name that leads out of Contents/MacOS must not resolve, even though the target exists.
    EXPECT_EQ(CFBundleCopyAuxiliaryExecutableURL(bundle.get(), CFSTR("../Info.plist")), nullptr);
}

TEST(Bundle, MainBundleOfAPlainProgramIsItsFolder) {
    CFBundleRef main = CFBundleGetMainBundle();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(CFBundleGetMainBundle(), main);
    std::string program = selfExecutable();
    auto url = adoptCF(CFBundleCopyBundleURL(main));
    EXPECT_EQ(pathOf(url.get()), fs::path(program).parent_path().string());
    auto executable = adoptCF(CFBundleCopyExecutableURL(main));
    EXPECT_EQ(pathOf(executable.get()), program);
    // The main bundle's code is the running program, so it already counts as loaded.
    EXPECT_TRUE(CFBundleIsExecutableLoaded(main));
    auto resources = adoptCF(CFBundleCopyResourcesDirectoryURL(main));
    EXPECT_EQ(pathOf(resources.get()), fs::path(program).parent_path().string());
    // Resources next to the program are found.
    auto self = adoptCF(CFBundleCopyResourceURL(main, CFSTR("CTestTestfile"), CFSTR("cmake"), nullptr));
    // CMake writes CTestTestfile.cmake into test build folders, so the file sits next to the
    // program and must be found as a resource of the main bundle.
    EXPECT_EQ(pathOf(self.get()), (fs::path(program).parent_path() / "CTestTestfile.cmake").string());
}

// Run by the next test, from a copy of this program placed inside an application bundle.
TEST(Bundle, ReportMainBundle) {
    // The variable is set only by MainBundleOfAnApplication, so a normal run skips this test.
    if (!std::getenv("KEYVANE_REPORT_MAIN_BUNDLE"))
        GTEST_SKIP() << "only run from MainBundleOfAnApplication";
    auto url = adoptCF(CFBundleCopyBundleURL(CFBundleGetMainBundle()));
    // Prints MAIN= and ID= lines, each ended by a newline, which the parent test looks for in the
    // captured output.
    std::printf("MAIN=%s\nID=%s\n", pathOf(url.get()).c_str(),
                text(CFBundleGetIdentifier(CFBundleGetMainBundle())).c_str());
}

TEST(Bundle, MainBundleOfAnApplication) {
    TempHome home;
    fs::path app = home.root() / "Tool.app";
    layOut(app, infoPlist("<key>CFBundleExecutable</key><string>tool</string>"
                          "<key>CFBundleIdentifier</key><string>org.keyvane.tests.tool</string>"));
    // layOut was given no executable, so it did not create Contents/MacOS. The folder must exist
    // before copy_file can write into it.
    fs::create_directories(app / "Contents/MacOS");
    fs::copy_file(selfExecutable(), app / "Contents/MacOS/tool");
    // The path is quoted because the command goes through a shell. The gtest filter runs only the
    // reporting test in the copied program.
    std::string output =
        testsupport::runCommand("KEYVANE_REPORT_MAIN_BUNDLE=1 '" + (app / "Contents/MacOS/tool").string() +
                                "' --gtest_filter=Bundle.ReportMainBundle");
    // The copy must see the Tool.app folder as its main bundle, and the identifier taken from that
    // bundle's Info.plist.
    EXPECT_NE(output.find("MAIN=" + app.string() + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find("ID=org.keyvane.tests.tool\n"), std::string::npos) << output;
}
