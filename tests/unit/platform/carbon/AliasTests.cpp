// AliasTests.cpp - alias records as bytes that travel: round trip, moved targets, and malformed bytes.
#include <Carbon/Aliases.h>
#include <CoreFoundation/CFRetainPtr.h>

#include "TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::TempHome;

namespace {

// Turns a filesystem path into an FSRef and records a test failure if the path does not resolve.
FSRef refFor(const fs::path& path) {
    FSRef ref;
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
    return ref;
}

// Returns "<error>" on failure, so the test's path comparison shows the failure instead of reading
// the buffer.
std::string pathOf(const FSRef& ref) {
    UInt8 buffer[4096];
    return FSRefMakePath(&ref, buffer, sizeof buffer) == noErr ? reinterpret_cast<const char*>(buffer)
                                                               : "<error>";
}

// What a descriptor would carry: the record's bytes only.
std::vector<UInt8> bytesOf(AliasHandle alias) {
    // Takes GetAliasSize bytes, which the first test expects to equal the handle size.
    Size size = GetAliasSize(alias);
    const auto* start = reinterpret_cast<const UInt8*>(*alias);
    return std::vector<UInt8>(start, start + size);
}

// PtrToHand copies the bytes into a new handle; the caller disposes of it with DisposeHandle.
AliasHandle aliasFromBytes(const std::vector<UInt8>& bytes) {
    Handle handle = nullptr;
    EXPECT_EQ(PtrToHand(bytes.data(), &handle, static_cast<long>(bytes.size())), noErr);
    return reinterpret_cast<AliasHandle>(handle);
}

// Resolves with no relative-from reference, and writes the path only when resolution succeeds.
OSErr resolve(AliasHandle alias, std::string* path, Boolean* changed) {
    FSRef target;
    OSErr status = FSResolveAlias(nullptr, alias, &target, changed);
    if (status == noErr)
        *path = pathOf(target);
    return status;
}

} // namespace

// The record is rebuilt from bytes alone and must still find the file, report no change and keep
// its user type, recorded path and name. The bitmap marks isDirectory as valid, and its value is
// false for a file.
TEST(Aliases, SurviveTheByteRoundTrip) {
    TempHome home;
    fs::path file = home.root() / "Documents" / "Report with spaces.txt";
    testsupport::writeFile(file, "x");
    FSRef target = refFor(file);

    AliasHandle alias = nullptr;
    ASSERT_EQ(FSNewAlias(nullptr, &target, &alias), noErr);
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(GetAliasSize(alias), GetHandleSize(reinterpret_cast<Handle>(alias)));
    SetAliasUserType(alias, 'KVtt');
    std::vector<UInt8> bytes = bytesOf(alias);
    DisposeHandle(reinterpret_cast<Handle>(alias));

    AliasHandle copy = aliasFromBytes(bytes);
    std::string path;
    Boolean changed = true;
    ASSERT_EQ(resolve(copy, &path, &changed), noErr);
    EXPECT_EQ(path, file.string());
    EXPECT_FALSE(changed);
    EXPECT_EQ(GetAliasUserType(copy), static_cast<OSType>('KVtt'));

    CFStringRef recorded = nullptr;
    HFSUniStr255 name;
    FSAliasInfoBitmap which = 0;
    FSAliasInfo info;
    ASSERT_EQ(FSCopyAliasInfo(copy, &name, nullptr, &recorded, &which, &info), noErr);
    // adoptCF takes ownership of the string that FSCopyAliasInfo copied, so it is released when
    // the test ends.
    auto holder = adoptCF(recorded);
    char buffer[1024];
    ASSERT_TRUE(CFStringGetCString(recorded, buffer, sizeof buffer, kCFStringEncodingUTF8));
    EXPECT_EQ(std::string(buffer), file.string());
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name.unicode), name.length),
              u"Report with spaces.txt");
    EXPECT_TRUE(which & kFSAliasInfoIsDirectory);
    EXPECT_FALSE(info.isDirectory);
    DisposeHandle(reinterpret_cast<Handle>(copy));
}

// After a rename the alias still resolves and reports a change. After FSUpdateAlias the same
// resolve reports none, and once the folder is removed resolving gives fnfErr.
TEST(Aliases, FindARenamedTargetAndReportAMissingOne) {
    TempHome home;
    fs::path folder = home.root() / "Stuff";
    fs::create_directories(folder);
    FSRef target = refFor(folder);
    AliasHandle alias = nullptr;
    ASSERT_EQ(FSNewAliasMinimal(&target, &alias), noErr);

    fs::rename(folder, home.root() / "Renamed Stuff");
    std::string path;
    Boolean changed = false;
    ASSERT_EQ(resolve(alias, &path, &changed), noErr);
    EXPECT_EQ(path, (home.root() / "Renamed Stuff").string());
    EXPECT_TRUE(changed);

    // Updating points the record at the new place.
    FSRef moved = refFor(home.root() / "Renamed Stuff");
    ASSERT_EQ(FSUpdateAlias(nullptr, &moved, alias, &changed), noErr);
    EXPECT_TRUE(changed);
    ASSERT_EQ(resolve(alias, &path, &changed), noErr);
    EXPECT_FALSE(changed);

    fs::remove(home.root() / "Renamed Stuff");
    EXPECT_EQ(resolve(alias, &path, &changed), fnfErr);
    DisposeHandle(reinterpret_cast<Handle>(alias));
}

TEST(Aliases, MalformedBytesGiveAnError) {
    TempHome home;
    testsupport::writeFile(home.root() / "file", "x");
    FSRef target = refFor(home.root() / "file");
    AliasHandle alias = nullptr;
    ASSERT_EQ(FSNewAlias(nullptr, &target, &alias), noErr);
    std::vector<UInt8> good = bytesOf(alias);
    DisposeHandle(reinterpret_cast<Handle>(alias));

    std::vector<std::vector<UInt8>> bad;
    // Every proper prefix, from zero bytes up to one short of the full record.
    for (size_t length = 0; length < good.size(); ++length)
        bad.emplace_back(good.begin(), good.begin() + static_cast<long>(length)); // every truncation
    std::vector<UInt8> noise(200);
    // Noise byte i is (i * 91 + 7) mod 256.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<UInt8>(i * 91 + 7);
    bad.push_back(noise);
    std::vector<UInt8> longClaim = good;
    longClaim[12] = 0xff; // path length beyond the bytes
    longClaim[13] = 0xff;
    bad.push_back(longClaim);
    std::vector<UInt8> relative = good;
    relative[36] = 'x'; // the path no longer starts with "/"
    bad.push_back(relative);
    std::vector<UInt8> futureVersion = good;
    futureVersion[4] = 99;
    bad.push_back(futureVersion);

    // Each malformed record must fail to resolve with paramErr and report size 0; the
    // relative-path case has full length and is exempt from the size check. FSCopyAliasInfo must
    // also give paramErr.
    for (const std::vector<UInt8>& bytes : bad) {
        SCOPED_TRACE(bytes.size());
        AliasHandle record = aliasFromBytes(bytes);
        std::string path;
        Boolean changed;
        EXPECT_EQ(resolve(record, &path, &changed), paramErr);
        if (bytes != relative) {
            EXPECT_EQ(GetAliasSize(record), 0);
        }
        EXPECT_EQ(FSCopyAliasInfo(record, nullptr, nullptr, nullptr, nullptr, nullptr), paramErr);
        DisposeHandle(reinterpret_cast<Handle>(record));
    }

    // A null alias or a null target reference gives paramErr.
    FSRef out;
    EXPECT_EQ(FSResolveAlias(nullptr, nullptr, &out, nullptr), paramErr);
    EXPECT_EQ(FSNewAlias(nullptr, nullptr, &alias), paramErr);
}
