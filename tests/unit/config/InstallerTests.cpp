// InstallerTests.cpp - the installer program: install and removal keep GTK settings; bad packages refused.
#include "StatusTestSupport.h"

#include <gtest/gtest.h>

using namespace statustest;
namespace fs = std::filesystem;

namespace {

// Settings written before every test. They hold a comment line, a theme and an existing
// gtk-modules entry, so the tests can check that the installer keeps the user's lines and adds to
// the module list rather than replacing it. Where nothing should change, the file is compared to
// this text byte for byte.
constexpr const char* kSettingsBefore = "# my own settings\n"
                                        "[Settings]\n"
                                        "gtk-theme-name=Adwaita\n"
                                        "gtk-modules=/opt/other/libother.so\n";

std::string packageInfo(const std::string& action, const std::string& location, const std::string& items,
                        const std::string& modules) {
    // The Items and GtkModules values are spliced in as raw plist text, so callers pass whole
    // values and can supply wrong shapes. For example, "<array/>" gives an empty module list and
    // "<string>x.so</string>" gives a module value that is not a list.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>Action</key><string>" +
           action + "</string><key>Location</key><string>" + location + "</string><key>Items</key>" + items +
           "<key>GtkModules</key>" + modules + "</dict></plist>\n";
}

// Names the one top-level payload folder, Helper, that makePackage always creates.
const std::string kItems = "<array><string>Helper</string></array>";
// Relative to the location. After installing to "~/.local/lib/input-managers", the first test
// expects gtk-modules to name location()/Helper/Helper.bundle/libhelper.so.
const std::string kModules = "<array><string>Helper/Helper.bundle/libhelper.so</string></array>";

class InstallerTest : public ::testing::Test {
  protected:
    // Every test starts from the same settings file, which the byte-for-byte comparisons rely on.
    void SetUp() override { testsupport::writeFile(settings(), kSettingsBefore); }

    fs::path settings() const { return home.configHome() / "gtk-3.0/settings.ini"; }
    // The absolute form of "~/.local/lib/input-managers". The first test names the location with
    // the tilde and the second names it by this path, so both forms are covered.
    fs::path location() const { return home.home() / ".local/lib/input-managers"; }

    // A package whose payload holds Helper/Info and Helper/Helper.bundle/<file>.
    fs::path makePackage(const std::string& name, const std::string& info,
                         const std::string& payloadFile = "libhelper.so") {
        // The package is a folder under the temporary root, named after its name argument.
        fs::path package = home.root() / name;
        testsupport::writeFile(package / "Contents/PackageInfo.plist", info);
        testsupport::writeFile(package / "Contents/Payload/Helper/Info", "info\n");
        // The default file name matches kModules. The update test passes other names so it can
        // tell the old payload from the new one.
        testsupport::writeFile(package / "Contents/Payload/Helper/Helper.bundle" / payloadFile, "module\n");
        return package;
    }

    // Exit status of the installer run on this package: the tests expect 0 on success and 1 for a
    // refused package.
    int install(const fs::path& package) { return runProgram(MACPLATFORM_INSTALLER, {package.string()}); }

    testsupport::TempHome home;
};

} // namespace

TEST_F(InstallerTest, InstallsAndRemovesKeepingTheUsersOtherSettings) {
    fs::path installer =
        makePackage("Install.pkg", packageInfo("install", "~/.local/lib/input-managers", kItems, kModules));
    fs::path remover =
        makePackage("Remove.mpkg", packageInfo("remove", "~/.local/lib/input-managers", kItems, kModules));
    // The absolute module path, with the tilde already expanded against the temporary home.
    std::string module = (location() / "Helper/Helper.bundle/libhelper.so").string();

    ASSERT_EQ(install(installer), 0);
    EXPECT_TRUE(fs::exists(location() / "Helper/Info"));
    EXPECT_TRUE(fs::exists(module));
    std::string after = testsupport::readFile(settings());
    // The new module is appended after the existing one, with a colon between them, so the user's
    // module stays first.
    EXPECT_NE(after.find("gtk-modules=/opt/other/libother.so:" + module), std::string::npos) << after;
    EXPECT_NE(after.find("# my own settings"), std::string::npos) << after;
    EXPECT_NE(after.find("gtk-theme-name=Adwaita"), std::string::npos) << after;

    // Installing again names the module once.
    ASSERT_EQ(install(installer), 0);
    after = testsupport::readFile(settings());
    // With the module present, find equals rfind only when it occurs once, so a second install
    // must not add it again.
    EXPECT_EQ(after.find(module), after.rfind(module)) << after;

    ASSERT_EQ(install(remover), 0);
    // Removal deletes the whole Helper folder, not just the files the package listed.
    EXPECT_FALSE(fs::exists(location() / "Helper"));
    after = testsupport::readFile(settings());
    EXPECT_EQ(after.find(module), std::string::npos) << after;
    // Only the package's own module leaves the list; the user's module and the other settings
    // remain.
    EXPECT_NE(after.find("gtk-modules=/opt/other/libother.so"), std::string::npos) << after;
    EXPECT_NE(after.find("gtk-theme-name=Adwaita"), std::string::npos) << after;
}

TEST_F(InstallerTest, AnUpdateReplacesTheItemAsAWhole) {
    fs::path first =
        makePackage("First.pkg", packageInfo("install", location().string(), kItems, "<array/>"), "old-file");
    ASSERT_EQ(install(first), 0);
    ASSERT_TRUE(fs::exists(location() / "Helper/Helper.bundle/old-file"));
    fs::path second = makePackage(
        "Second.pkg", packageInfo("install", location().string(), kItems, "<array/>"), "new-file");
    ASSERT_EQ(install(second), 0);
    EXPECT_TRUE(fs::exists(location() / "Helper/Helper.bundle/new-file"));
    // The old file disappearing shows that Helper was replaced as a whole folder rather than
    // merged with the new payload.
    EXPECT_FALSE(fs::exists(location() / "Helper/Helper.bundle/old-file"));
    // An empty module array must leave the settings file exactly as SetUp wrote it.
    EXPECT_EQ(testsupport::readFile(settings()), kSettingsBefore) << "no module named, settings untouched";
}

TEST_F(InstallerTest, RefusesMalformedPackagesAndChangesNothing) {
    const std::string loc = "~/.local/lib/input-managers";
    struct Case {
        const char* what;
        std::string info;
    };
    // Each case breaks a single rule while keeping the rest of the package valid, so the exit
    // status is tied to that one fault.
    const Case cases[] = {
        {"not a property list", "this is not a plist"},
        {"an array at the top", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"},
        {"an unknown action", packageInfo("explode", loc, kItems, kModules)},
        {"a relative location", packageInfo("install", "lib/input-managers", kItems, kModules)},
        {"an item leaving its folder",
         packageInfo("install", loc, "<array><string>../Helper</string></array>", kModules)},
        {"an item that is a path",
         packageInfo("install", loc, "<array><string>Helper/Info</string></array>", kModules)},
        {"no items", packageInfo("install", loc, "<array/>", kModules)},
        {"an item the payload lacks",
         packageInfo("install", loc, "<array><string>Other</string></array>", kModules)},
        {"modules that are not a list", packageInfo("install", loc, kItems, "<string>x.so</string>")},
        {"a module outside the location",
         packageInfo("install", loc, kItems, "<array><string>/tmp/x.so</string></array>")},
        {"a removal leaving its folder",
         packageInfo("remove", loc, "<array><string>..</string></array>", kModules)},
    };
    // The counter gives each package its own folder name, so a bad package never overwrites an
    // earlier one.
    int n = 0;
    for (const Case& c : cases) {
        fs::path package = makePackage("Bad" + std::to_string(n++) + ".pkg", c.info);
        EXPECT_EQ(install(package), 1) << c.what;
        // Not even the location folder may be created, which shows that the package is checked
        // before anything is copied.
        EXPECT_FALSE(fs::exists(location())) << c.what;
        EXPECT_EQ(testsupport::readFile(settings()), kSettingsBefore) << c.what;
    }
    // A package folder with no Contents/PackageInfo.plist at all.
    fs::path noDescription = home.root() / "Empty.pkg";
    fs::create_directories(noDescription);
    EXPECT_EQ(install(noDescription), 1);
    // Running with no argument exits with 2, which keeps it distinct from the 1 given for a bad
    // package.
    EXPECT_EQ(runProgram(MACPLATFORM_INSTALLER, {}), 2) << "no package named";
}
