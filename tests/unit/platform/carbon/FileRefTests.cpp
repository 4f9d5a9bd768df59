// FileRefTests.cpp - FSRefs from paths and back, catalog information, and the URL conversions.
#include <Carbon/Files.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFURL.h>

#include "TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using testsupport::TempHome;

namespace {

// "<error>" makes a failed conversion show up as a mismatch instead of reading an unfilled buffer.
std::string pathOf(const FSRef& ref) {
    UInt8 buffer[4096];
    if (FSRefMakePath(&ref, buffer, sizeof buffer) != noErr)
        return "<error>";
    return reinterpret_cast<const char*>(buffer);
}

FSRef refFor(const fs::path& path) {
    FSRef ref;
    // The path goes into the failure message.
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr) << path;
    return ref;
}

} // namespace

TEST(FileRefs, RoundTripPathsLongerThanTheReference) {
    TempHome home;
    // Two 60-character folders and a non-ASCII name make the path longer than an FSRef, as the
    // ASSERT_GT checks, so the reference cannot hold the path itself.
    fs::path deep = home.root() / std::string(60, 'a') / std::string(60, 'b') / "Ünïcode file.txt";
    testsupport::writeFile(deep, "x");
    ASSERT_GT(deep.string().size(), sizeof(FSRef));

    FSRef ref;
    Boolean isDirectory = true;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(deep.c_str()), &ref, &isDirectory), noErr);
    EXPECT_FALSE(isDirectory);
    EXPECT_EQ(pathOf(ref), deep.string());

    // The same path gives the same bytes: the path table holds it once.
    FSRef again = refFor(deep.parent_path() / "." / deep.filename());
    EXPECT_EQ(std::memcmp(&ref, &again, sizeof ref), 0);
    EXPECT_EQ(FSCompareFSRefs(&ref, &again), noErr);

    // A trailing slash is accepted and not kept in the path; the folder and the file compare as
    // different.
    FSRef folder = refFor(home.root().string() + "/" + std::string(60, 'a') + "/");
    EXPECT_EQ(pathOf(folder), (home.root() / std::string(60, 'a')).string());
    EXPECT_EQ(FSCompareFSRefs(&ref, &folder), errFSRefsDifferent);
}

TEST(FileRefs, RefusesWhatIsNotThere) {
    TempHome home;
    FSRef ref;
    fs::path missing = home.root() / "missing";
    // A missing item gives fnfErr, while a null or empty path is an argument error.
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(missing.c_str()), &ref, nullptr), fnfErr);
    EXPECT_EQ(FSPathMakeRef(nullptr, &ref, nullptr), paramErr);
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(""), &ref, nullptr), paramErr);

    // A reference to an item that went away stays a reference, but to nothing.
    fs::path file = home.root() / "gone.txt";
    testsupport::writeFile(file, "x");
    // The reference was made while the file existed, so it stays valid as bytes and lookups report
    // fnfErr rather than paramErr.
    FSRef gone = refFor(file);
    fs::remove(file);
    UInt8 buffer[1024];
    EXPECT_EQ(FSRefMakePath(&gone, buffer, sizeof buffer), fnfErr);
    EXPECT_EQ(FSGetCatalogInfo(&gone, kFSCatInfoNodeFlags, nullptr, nullptr, nullptr, nullptr), fnfErr);
}

TEST(FileRefs, RejectsBytesThatAreNotAReference) {
    FSRef zeroed;
    std::memset(&zeroed, 0, sizeof zeroed);
    FSRef noise;
    for (size_t i = 0; i < sizeof noise.hidden; ++i)
        noise.hidden[i] = static_cast<UInt8>(i * 37 + 11);
    FSRef forged = refFor("/");
    forged.hidden[4] ^= 0x5a; // another table index, with the old path's check value

    // Each kind of bad bytes is refused by every call with paramErr, and no URL is made.
    for (const FSRef* bad : {&zeroed, &noise, &forged}) {
        UInt8 buffer[1024];
        FSCatalogInfo info;
        FSIterator iterator;
        EXPECT_EQ(FSRefMakePath(bad, buffer, sizeof buffer), paramErr);
        EXPECT_EQ(FSGetCatalogInfo(bad, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr), paramErr);
        EXPECT_EQ(FSOpenIterator(bad, kFSIterateFlat, &iterator), paramErr);
        EXPECT_EQ(CFURLCreateFromFSRef(nullptr, bad), nullptr);
    }
}

TEST(FileRefs, PathBufferTooSmall) {
    FSRef ref = refFor("/usr");
    UInt8 small[4];
    // "/usr" needs 5 bytes with its terminator: 4 fails and 5 is just enough.
    EXPECT_EQ(FSRefMakePath(&ref, small, sizeof small), paramErr);
    UInt8 exact[5];
    EXPECT_EQ(FSRefMakePath(&ref, exact, sizeof exact), noErr);
    EXPECT_STREQ(reinterpret_cast<char*>(exact), "/usr");
}

TEST(FileRefs, CatalogInfoNameAndParent) {
    TempHome home;
    fs::path file = home.root() / "folder" / "data.bin";
    testsupport::writeFile(file, std::string(1000, 'z'));
    FSRef ref = refFor(file);

    FSCatalogInfo info;
    HFSUniStr255 name;
    FSRef parent;
    ASSERT_EQ(
        FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags | kFSCatInfoDataSizes, &info, &name, nullptr, &parent),
        noErr);
    EXPECT_EQ(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
    EXPECT_EQ(info.dataLogicalSize, 1000u);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name.unicode), name.length), u"data.bin");
    EXPECT_EQ(pathOf(parent), (home.root() / "folder").string());

    FSCatalogInfo folderInfo;
    ASSERT_EQ(FSGetCatalogInfo(&parent, kFSCatInfoNodeFlags | kFSCatInfoValence, &folderInfo, nullptr,
                               nullptr, nullptr),
              noErr);
    EXPECT_EQ(folderInfo.nodeFlags & kFSNodeIsDirectoryMask, kFSNodeIsDirectoryMask);
    // valence counts the folder's items, here the one file.
    EXPECT_EQ(folderInfo.valence, 1u);

    // Asking for an FSSpec fails; the exact result code is left open.
    EXPECT_NE(
        FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, reinterpret_cast<FSSpecPtr>(&info), nullptr),
        noErr);
}

TEST(FileRefs, URLConversions) {
    TempHome home;
    fs::path folder = home.root() / "My Folder";
    fs::create_directories(folder);
    FSRef ref = refFor(folder);

    // A URL made from a folder reference is a directory URL, and its POSIX path has no trailing
    // slash.
    auto url = adoptCF(CFURLCreateFromFSRef(nullptr, &ref));
    ASSERT_TRUE(url);
    EXPECT_TRUE(CFURLHasDirectoryPath(url.get()));
    auto path = adoptCF(CFURLCopyFileSystemPath(url.get(), kCFURLPOSIXPathStyle));
    char buffer[1024];
    ASSERT_TRUE(CFStringGetCString(path.get(), buffer, sizeof buffer, kCFStringEncodingUTF8));
    EXPECT_EQ(std::string(buffer), folder.string());

    FSRef back;
    ASSERT_TRUE(CFURLGetFSRef(url.get(), &back));
    EXPECT_EQ(FSCompareFSRefs(&ref, &back), noErr);

    auto missing = adoptCF(
        CFURLCreateWithFileSystemPath(nullptr, CFSTR("/no/such/item/here"), kCFURLPOSIXPathStyle, false));
    // A path that does not exist and a URL that is not a file URL both give no reference.
    EXPECT_FALSE(CFURLGetFSRef(missing.get(), &back));
    auto web = adoptCF(CFURLCreateWithString(nullptr, CFSTR("http://example.com/x"), nullptr));
    EXPECT_FALSE(CFURLGetFSRef(web.get(), &back));
}
