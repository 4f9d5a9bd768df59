// AgentBundleTests.cpp - the built agent bundle: its identity for the configuration application and the
// resources it carries.
#include "AgentDesktopSupport.h"

#include <CoreFoundation/CFBundle.h>

using namespace agentdesktop;
namespace fs = std::filesystem;

TEST(AgentBundle, IsABackgroundApplicationWithTheCreatorCode) {
    CFRetainPtr<CFStringRef> path =
        adoptCF(CFStringCreateWithCString(nullptr, KEYVANE_AGENT_BUNDLE, kCFStringEncodingUTF8));
    CFRetainPtr<CFURLRef> url =
        adoptCF(CFURLCreateWithFileSystemPath(nullptr, path.get(), kCFURLPOSIXPathStyle, true));
    CFRetainPtr<CFBundleRef> bundle = adoptCF(CFBundleCreate(nullptr, url.get()));
    // CFBundleCreate gives NULL when the path is not a bundle; the assertion stops the test before
    // the bundle is used.
    ASSERT_TRUE(bundle);
    // Both codes start at 0, so a bundle without package info fails the two comparisons.
    UInt32 type = 0, creator = 0;
    CFBundleGetPackageInfo(bundle.get(), &type, &creator);
    // The four-character literals are compared as UInt32 values, the form CFBundleGetPackageInfo
    // returns.
    EXPECT_EQ(type, static_cast<UInt32>('APPL'));
    EXPECT_EQ(creator, static_cast<UInt32>('KA32'));
    CFRetainPtr<CFURLRef> executable = adoptCF(CFBundleCopyExecutableURL(bundle.get()));
    EXPECT_TRUE(executable);
    // This is a comparison with the kCFBooleanTrue object, so a string or number value for the key
    // fails it.
    EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(bundle.get(), CFSTR("LSUIElement")), kCFBooleanTrue);
    // The bundle itself must sit directly in a folder named MacOS.
    EXPECT_TRUE(fs::path(KEYVANE_AGENT_BUNDLE).parent_path().filename() == "MacOS");
}

TEST(AgentBundle, CarriesThePicturesAndProviderFoldersWithoutPlaceholders) {
    fs::path resources = fs::path(KEYVANE_AGENT_BUNDLE) / "Contents/Resources";
    // Each of the four error pictures must be a regular file; the streamed name shows which one is
    // missing.
    for (const char* error : {"CannotFind", "CannotLoad", "PluginError", "NotActive"})
        EXPECT_TRUE(fs::is_regular_file(resources / "Error Bezels" / (std::string(error) + ".png"))) << error;
    size_t pictures = 0;
    for (const auto& entry : fs::directory_iterator(resources / "Bezel Images"))
        pictures += entry.path().extension() == ".png";
    EXPECT_GE(pictures, 3u);
    for (const char* folder : {"Text Context Providers", "Alias Context Providers"}) {
        // Every file there counts as a script: the source tree's placeholder must stay out.
        ASSERT_TRUE(fs::is_directory(resources / folder)) << folder;
        EXPECT_FALSE(fs::exists(resources / folder / ".keep")) << folder;
    }
}
