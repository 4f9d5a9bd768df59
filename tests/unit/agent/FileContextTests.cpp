// FileContextTests.cpp - a list of paths as the pop-up's context: aliases in order, missing paths left out.
#include "ContextTestSupport.h"

#include <AE/AEDescOwner.h>
#include <Carbon/Aliases.h>
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace contexttest;
namespace fs = std::filesystem;

namespace {

// UTF-8 text to an owned CFString.
CFRetainPtr<CFStringRef> cfString(const std::string& text) {
    return adoptCF(CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8));
}

class FileContextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // second.txt is never created, which makes it the path that is missing in every test.
        for (const char* name : {"first.txt", "third.txt"})
            testsupport::writeFile(path(name), name);
        fs::create_directories(path("Folder"));
    }

    std::string path(const std::string& name) const { return (m_home.home() / "files" / name).string(); }

    // An array of these values: strings as paths, anything else as it is.
    CFRetainPtr<CFArrayRef> arrayOf(const std::vector<CFTypeRef>& values) {
        // The array callbacks retain each value; const_cast only matches CFArrayCreate's parameter
        // type.
        return adoptCF(CFArrayCreate(kCFAllocatorDefault, const_cast<const void**>(values.data()),
                                     static_cast<CFIndex>(values.size()), &kCFTypeArrayCallBacks));
    }

    testsupport::TempHome m_home;
    ContextDelegate delegate;
};

TEST_F(FileContextTest, MissingPathsAreLeftOutAndTheRestKeepTheirOrder) {
    auto first = cfString(path("first.txt"));
    auto missing = cfString(path("second.txt"));
    auto third = cfString(path("third.txt"));
    auto folder = cfString(path("Folder"));
    int number = 7;
    auto notAPath = adoptCF(CFNumberCreate(kCFAllocatorDefault, kCFNumberIntType, &number));

    // first, missing, third gives two aliases: the missing path is left out and the order is kept.
    delegate.createAEListForFiles(arrayOf({first.get(), missing.get(), third.get()}).get());
    ASSERT_EQ(delegate.mContextDesc.type(), typeAEList);
    EXPECT_EQ(aliasPathsIn(*delegate.mContextDesc.get()),
              (std::vector<std::string>{path("first.txt"), path("third.txt")}));

    // A new list replaces the old one (which is disposed of: no leak under the sanitizers); values that
    // are not strings are no paths.
    delegate.createAEListForFiles(arrayOf({notAPath.get(), folder.get(), missing.get(), first.get()}).get());
    // The number is skipped as not a path, and a folder counts as existing: Folder, first.txt.
    EXPECT_EQ(aliasPathsIn(*delegate.mContextDesc.get()),
              (std::vector<std::string>{path("Folder"), path("first.txt")}));

    // Nothing that exists: an empty list, still a list.
    delegate.createAEListForFiles(arrayOf({missing.get()}).get());
    // With nothing that exists, the result is still an AE list, just with zero items.
    EXPECT_EQ(delegate.mContextDesc.type(), typeAEList);
    long count = -1;
    EXPECT_EQ(AECountItems(delegate.mContextDesc.get(), &count), noErr);
    EXPECT_EQ(count, 0);
}

TEST_F(FileContextTest, AnEmptyListChangesNothing) {
    // A text descriptor set beforehand lets the test check that it survives.
    ASSERT_EQ(AECreateDesc(typeUnicodeText, u"text", 8, delegate.mContextDesc.initializeInto()), noErr);
    AEDesc before = *delegate.mContextDesc.get();
    delegate.createAEListForFiles(arrayOf({}).get());
    delegate.createAEListForFiles(nullptr);
    EXPECT_EQ(delegate.mContextDesc.type(), typeUnicodeText);
    // An empty array and a null array both leave the earlier descriptor, down to its data handle.
    EXPECT_EQ(delegate.mContextDesc.get()->dataHandle, before.dataHandle);
}

TEST_F(FileContextTest, PathsBecomeFileReferencesOnlyWhenTheyExist) {
    FSRef ref;
    // Both a file and a folder give a reference.
    EXPECT_TRUE(delegate.getFSRefFromPath(cfString(path("first.txt")).get(), &ref));
    EXPECT_TRUE(delegate.getFSRefFromPath(cfString(path("Folder")).get(), &ref));
    EXPECT_FALSE(delegate.getFSRefFromPath(cfString(path("second.txt")).get(), &ref));
    // A missing path, an empty path, a null path and a null output each give false.
    EXPECT_FALSE(delegate.getFSRefFromPath(cfString("").get(), &ref));
    EXPECT_FALSE(delegate.getFSRefFromPath(nullptr, &ref));
    EXPECT_FALSE(delegate.getFSRefFromPath(cfString(path("first.txt")).get(), nullptr));
}

TEST_F(FileContextTest, AliasDescriptorsResolveToTheirFile) {
    FSRef ref;
    ASSERT_TRUE(delegate.getFSRefFromPath(cfString(path("first.txt")).get(), &ref));
    AEDescOwner alias;
    ASSERT_EQ(delegate.createAliasDesc(&ref, alias.get()), noErr);
    EXPECT_EQ(alias.type(), typeAlias);

    // The descriptor carries the whole record: another reader finds the file from its bytes alone.
    std::vector<UInt8> bytes = bytesOf(*alias.get());
    Handle record = nullptr;
    // The alias bytes are copied into a fresh handle, so the file is resolved from the bytes alone
    // and not from the descriptor's storage.
    ASSERT_EQ(PtrToHand(bytes.data(), &record, static_cast<long>(bytes.size())), noErr);
    FSRef resolved;
    Boolean changed = false;
    EXPECT_EQ(FSResolveAlias(nullptr, reinterpret_cast<AliasHandle>(record), &resolved, &changed), noErr);
    // FSCompareFSRefs returns noErr only when both references name the same object.
    EXPECT_EQ(FSCompareFSRefs(&ref, &resolved), noErr);
    DisposeHandle(record);

    AEDescOwner none;
    // A null FSRef gives paramErr and leaves the output descriptor typeNull.
    EXPECT_EQ(delegate.createAliasDesc(nullptr, none.get()), paramErr);
    EXPECT_EQ(none.type(), typeNull);
}

} // namespace
