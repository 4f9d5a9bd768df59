// BundleTests.cpp - a bundle's localized strings (UTF-16 tables, fallbacks), resource paths and interface
// files.
#include "AppKitTestSupport.h"
#include "TempHome.h"
#include "XvfbDisplay.h"

#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

#include <string>

using testsupport::XvfbDisplay;

namespace {

// The bundle identifier set here is read back by the last check of the resource-path test, and it
// must match exactly.
const char* const kInfoPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>com.example.bundletest</string>
  <key>CFBundlePackageType</key><string>APPL</string>
</dict></plist>)";

// "Select" = "Choose…"; as UTF-16 little endian with its byte-order mark.
std::string utf16Table() {
    // The "Broken" entry has no value and no semicolon. The test expects the parser to drop only
    // that entry and still read "Stop" after it. The leading comment block is not an entry.
    std::u16string text =
        u"/* panel */\n\"Select\" = \"Choose\u2026\";\n\"Broken\" = \n\"Stop\" = \"Stop\";\n";
    // The byte-order mark goes first, ahead of every code unit, so the reader can tell how the
    // rest of the bytes are laid out.
    std::string bytes = "\xFF\xFE";
    // Each UTF-16 unit is split low byte first, then high byte. For example, '/' (0x002F) becomes
    // 0x2F followed by 0x00.
    for (char16_t unit : text) {
        bytes.push_back(char(unit & 0xFF));
        bytes.push_back(char(unit >> 8));
    }
    return bytes;
}

// Each test gets a fresh temporary home holding a Test.app folder. SetUp writes every file before
// opening the bundle, because opening a path with no folder gives null.
class Bundle : public ::testing::Test {
  protected:
    void SetUp() override {
        contents = home.root() / "Test.app/Contents";
        testsupport::writeFile(contents / "Info.plist", kInfoPlist);
        // This is the table used when no table name is given, so the lookups without a table read
        // it.
        testsupport::writeFile(contents / "Resources/English.lproj/Localizable.strings", utf16Table());
        testsupport::writeFile(contents / "Resources/Panel.strings", "\"Title\" = \"Status\";");
        testsupport::writeFile(contents / "Resources/InstallQLPK.pkg", "package");
        testsupport::writeFile(contents / "Resources/scripts/xterm.lua", "-- provider");
        // This file is found both by loadNibNamed("Main") and by a resource lookup with the type
        // ".ui".
        testsupport::writeFile(contents / "Resources/English.lproj/Main.ui",
                               "<interface><object class=\"GtkWindow\" id=\"window\"/></interface>");
        // adoptCF takes the reference that CFStringCreateWithCString returns, so the string is
        // released with the wrapper.
        CFRetainPtr<CFStringRef> path = adoptCF(
            CFStringCreateWithCString(nullptr, (home.root() / "Test.app").c_str(), kCFStringEncodingUTF8));
        bundle = NSBundle::bundleWithPath(path.get());
        // A fatal failure in SetUp keeps the test body from running, so no test touches a null
        // bundle.
        ASSERT_TRUE(bundle);
    }

    std::string localized(CFStringRef key, CFStringRef value, CFStringRef table = nullptr) {
        return appkittest::utf8(bundle->localizedStringForKey(key, value, table).get());
    }
    std::string resource(CFStringRef name, CFStringRef type, CFStringRef subpath = nullptr) {
        CFRetainPtr<CFStringRef> path = bundle->pathForResource(name, type, subpath);
        return path ? appkittest::utf8(path.get()) : "<none>";
    }

    // Members are destroyed in reverse order, so home outlives the bundle that points into its
    // folder.
    testsupport::TempHome home;
    std::filesystem::path contents;
    NSRef<NSBundle> bundle;
};

// Traced: "Select" is found in the table. "Broken" falls back to its given value. "Missing", whose
// value is empty, falls back to the key. A null key gives the value.
TEST_F(Bundle, LocalizedStringsFallBackToTheValueThenTheKey) {
    EXPECT_EQ(localized(CFSTR("Select"), CFSTR("")), "Choose…");
    EXPECT_EQ(localized(CFSTR("Stop"), nullptr), "Stop") << "the entry after the broken one is kept";
    EXPECT_EQ(localized(CFSTR("Broken"), CFSTR("fallback")), "fallback");
    EXPECT_EQ(localized(CFSTR("Missing"), CFSTR("")), "Missing");
    EXPECT_EQ(localized(CFSTR("Title"), nullptr, CFSTR("Panel")), "Status")
        << "a table outside the localization";
    EXPECT_EQ(localized(CFSTR("Title"), nullptr, CFSTR("NoSuchTable")), "Title");
    EXPECT_EQ(localized(nullptr, CFSTR("value")), "value");
}

// The type is accepted with or without its leading dot. A name climbing out with ".." is not
// found, even though Info.plist exists one level up.
TEST_F(Bundle, ResourcePathsLookInTheLocalizationAndSubfolders) {
    std::string resources = (contents / "Resources").string();
    EXPECT_EQ(resource(CFSTR("InstallQLPK.pkg"), nullptr), resources + "/InstallQLPK.pkg");
    EXPECT_EQ(resource(CFSTR("InstallQLPK"), CFSTR("pkg")), resources + "/InstallQLPK.pkg");
    EXPECT_EQ(resource(CFSTR("Main"), CFSTR(".ui")), resources + "/English.lproj/Main.ui");
    EXPECT_EQ(resource(CFSTR("xterm"), CFSTR("lua"), CFSTR("scripts")), resources + "/scripts/xterm.lua");
    EXPECT_EQ(resource(CFSTR("RemoveQLPK"), CFSTR("mpkg")), "<none>");
    EXPECT_EQ(resource(CFSTR("scripts"), nullptr), resources + "/scripts") << "a folder is a resource too";
    EXPECT_EQ(resource(CFSTR("../Info"), CFSTR("plist")), "<none>");
    EXPECT_EQ(appkittest::utf8(bundle->bundleIdentifier()), "com.example.bundletest");
}

// Loading an interface creates a GTK window, hence the X server. The outlet ties the object id
// "window" to the field.
TEST_F(Bundle, LoadsAnInterfaceFileByName) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    struct Owner : NSNibOwner {
        NSWindow* window = nullptr;
        Owner() { outlet("window", &window); }
    } owner;
    NSRef<NSNib> nib = bundle->loadNibNamed(CFSTR("Main"), &owner);
    ASSERT_TRUE(nib);
    EXPECT_NE(owner.window, nullptr);
    // An interface name with no file gives null, even with the same owner reused.
    EXPECT_FALSE(bundle->loadNibNamed(CFSTR("Missing"), &owner));
}

// This test does not use the fixture: no folder is created, so both a missing path and a null path
// are expected to give no bundle.
TEST(BundleWithoutFolder, IsNull) {
    EXPECT_FALSE(NSBundle::bundleWithPath(CFSTR("/nonexistent/Nothing.app")));
    EXPECT_FALSE(NSBundle::bundleWithPath(nullptr));
}

} // namespace
