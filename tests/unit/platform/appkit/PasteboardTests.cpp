// PasteboardTests.cpp - named pasteboards of the process: identity, declared types, typed values and their
// conversions.
#include <AppKit/NSPasteboard.h>

#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds an immutable CFArray whose callbacks retain each element, from a brace list of types or
// values.
CFRetainPtr<CFArrayRef> typeArray(std::initializer_list<CFTypeRef> types) {
    std::vector<CFTypeRef> values(types);
    return adoptCF(CFArrayCreate(nullptr, values.data(), CFIndex(values.size()), &kCFTypeArrayCallBacks));
}

// Gives a printable form for comparisons: <null> for a null string, and <unconvertible> when
// conversion fails, which includes text that does not fit the 256-byte buffer.
std::string utf8(CFStringRef string) {
    if (!string)
        return "<null>";
    char buffer[256];
    return CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer
                                                                                    : "<unconvertible>";
}

// A pasteboard of its own for each test, given back to the table at the end.
class Pasteboard : public ::testing::Test {
  protected:
    // Takes the board out of the process's name table, so later tests never see it.
    void TearDown() override { board->releaseGlobally(); }
    // Made anew for each test, so contents and change counts never carry over between tests.
    NSRef<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
};

} // namespace

TEST(PasteboardNames, OneNameIsOnePasteboardUntilReleasedGlobally) {
    NSRef<NSPasteboard> first = NSPasteboard::pasteboardWithName(CFSTR("test board"));
    NSRef<NSPasteboard> again = NSPasteboard::pasteboardWithName(CFSTR("test board"));
    ASSERT_TRUE(first);
    // One name maps to one object while it is in the table.
    EXPECT_EQ(first.get(), again.get());
    first->declareTypes(typeArray({NSStringPboardType}).get(), nullptr);
    ASSERT_TRUE(first->setString(CFSTR("kept"), NSStringPboardType));

    // After this the name is free: a new lookup makes a fresh, empty board, while holders of the
    // old one keep its contents.
    first->releaseGlobally();
    NSRef<NSPasteboard> fresh = NSPasteboard::pasteboardWithName(CFSTR("test board"));
    EXPECT_NE(fresh.get(), first.get());
    EXPECT_EQ(CFArrayGetCount(fresh->types().get()), 0);
    EXPECT_EQ(utf8(first->stringForType(NSStringPboardType).get()), "kept") << "holders keep their object";
    fresh->releaseGlobally();
    first->releaseGlobally(); // no longer in the table: nothing happens

    // A missing or empty name gives no pasteboard.
    EXPECT_FALSE(NSPasteboard::pasteboardWithName(nullptr));
    EXPECT_FALSE(NSPasteboard::pasteboardWithName(CFSTR("")));
}

TEST(PasteboardNames, UniqueNamesNeverRepeat) {
    NSRef<NSPasteboard> a = NSPasteboard::pasteboardWithUniqueName();
    NSRef<NSPasteboard> b = NSPasteboard::pasteboardWithUniqueName();
    EXPECT_NE(a.get(), b.get());
    // Distinct objects with distinct names.
    EXPECT_FALSE(CFEqual(a->name(), b->name()));
    a->releaseGlobally();
    b->releaseGlobally();
}

TEST_F(Pasteboard, DeclaringTypesEmptiesItAndCountsTheChange) {
    // Worked counts: declaring gives start + 1, adding types keeps start + 1, declaring again
    // gives start + 2, clearing gives start + 3.
    NSInteger start = board->changeCount();
    // The duplicate and the non-string boolean are dropped, leaving one declared type.
    EXPECT_EQ(board->declareTypes(typeArray({NSStringPboardType, NSStringPboardType, kCFBooleanTrue}).get(),
                                  nullptr),
              start + 1);
    EXPECT_EQ(CFArrayGetCount(board->types().get()), 1) << "duplicates and non-strings are dropped";
    ASSERT_TRUE(board->setString(CFSTR("text"), NSStringPboardType));
    EXPECT_FALSE(board->setString(CFSTR("text"), NSFilenamesPboardType)) << "not declared";

    // addTypes leaves both the change count and the stored string alone.
    EXPECT_EQ(board->addTypes(typeArray({NSFilenamesPboardType}).get(), nullptr), start + 1);
    EXPECT_EQ(utf8(board->stringForType(NSStringPboardType).get()), "text") << "adding keeps the contents";
    EXPECT_TRUE(board->setPropertyList(typeArray({CFSTR("/a")}).get(), NSFilenamesPboardType));

    board->declareTypes(typeArray({NSFilenamesPboardType}).get(), nullptr);
    EXPECT_FALSE(board->propertyListForType(NSFilenamesPboardType)) << "declaring again empties it";
    EXPECT_FALSE(board->stringForType(NSStringPboardType));
    EXPECT_EQ(board->clearContents(), start + 3);
    EXPECT_EQ(CFArrayGetCount(board->types().get()), 0);
}

TEST_F(Pasteboard, TheFirstWantedTypeThatIsDeclaredIsAvailable) {
    board->declareTypes(typeArray({NSStringPboardType, NSFilenamesPboardType}).get(), nullptr);
    // The caller's order decides, not the declared one.
    CFRetainPtr<CFArrayRef> filesFirst =
        typeArray({CFSTR("other"), NSFilenamesPboardType, NSStringPboardType});
    // The board declares strings first, yet the caller's list puts filenames first, so filenames
    // is returned; other is skipped as undeclared.
    EXPECT_EQ(board->availableTypeFromArray(filesFirst.get()), NSFilenamesPboardType);
    // An equal string made elsewhere counts as the same type.
    CFRetainPtr<CFStringRef> madeElsewhere =
        adoptCF(CFStringCreateWithCString(nullptr, "NSStringPboardType", kCFStringEncodingUTF8));
    // Types match by CFEqual, not by pointer.
    EXPECT_TRUE(board->availableTypeFromArray(typeArray({madeElsewhere.get()}).get()));
    EXPECT_FALSE(board->availableTypeFromArray(typeArray({CFSTR("other")}).get()));
    // No list, or no declared type in it, gives null.
    EXPECT_FALSE(board->availableTypeFromArray(nullptr));
}

TEST_F(Pasteboard, ValuesConvertBetweenStringDataAndPropertyList) {
    CFStringRef rawType = CFSTR("raw");
    board->declareTypes(typeArray({NSStringPboardType, NSFilenamesPboardType, rawType}).get(), nullptr);

    CFRetainPtr<CFStringRef> cafe =
        adoptCF(CFStringCreateWithCString(nullptr, "caf\xc3\xa9", kCFStringEncodingUTF8));
    ASSERT_TRUE(board->setString(cafe.get(), NSStringPboardType));
    // A string reads back as data in its UTF-8 bytes, five for this literal, and as a property
    // list equal to the string.
    CFRetainPtr<CFDataRef> utf8Bytes = board->dataForType(NSStringPboardType);
    ASSERT_TRUE(utf8Bytes);
    EXPECT_EQ(CFDataGetLength(utf8Bytes.get()), 5);
    EXPECT_TRUE(CFEqual(board->propertyListForType(NSStringPboardType).get(), cafe.get()));

    CFRetainPtr<CFArrayRef> paths = typeArray({CFSTR("/tmp/a"), CFSTR("/tmp/b")});
    ASSERT_TRUE(board->setPropertyList(paths.get(), NSFilenamesPboardType));
    EXPECT_TRUE(CFEqual(board->propertyListForType(NSFilenamesPboardType).get(), paths.get()));
    // A property list reads back as data in its XML form, which parses to an equal array; an array
    // has no string form.
    CFRetainPtr<CFDataRef> xml = board->dataForType(NSFilenamesPboardType);
    ASSERT_TRUE(xml) << "a property list reads as its XML form";
    CFRetainPtr<CFPropertyListRef> parsed =
        adoptCF(CFPropertyListCreateWithData(nullptr, xml.get(), 0, nullptr, nullptr));
    EXPECT_TRUE(CFEqual(parsed.get(), paths.get()));
    EXPECT_FALSE(board->stringForType(NSFilenamesPboardType));

    // Data: text when it is UTF-8, a property list when it parses as one, else nothing.
    const UInt8 invalid[] = {0xff, 0xfe, 0x41};
    CFRetainPtr<CFDataRef> bad = adoptCF(CFDataCreate(nullptr, invalid, sizeof invalid));
    // These bytes are not valid UTF-8 and do not parse as a property list, so only the data read
    // succeeds.
    ASSERT_TRUE(board->setData(bad.get(), rawType));
    EXPECT_FALSE(board->stringForType(rawType));
    EXPECT_FALSE(board->propertyListForType(rawType));
    EXPECT_TRUE(CFEqual(board->dataForType(rawType).get(), bad.get()));
    // Data that parses as a property list reads back as that list.
    ASSERT_TRUE(board->setData(xml.get(), rawType));
    EXPECT_TRUE(CFEqual(board->propertyListForType(rawType).get(), paths.get()));
}

TEST_F(Pasteboard, SettersRefuseWhatTheyCannotHold) {
    board->declareTypes(typeArray({NSStringPboardType, NSFilenamesPboardType}).get(), nullptr);
    // Each refused set returns false and stores nothing: a null value, a null type, a value that
    // is not a property list, or an object that is not data.
    EXPECT_FALSE(board->setString(nullptr, NSStringPboardType));
    EXPECT_FALSE(board->setString(CFSTR("x"), nullptr));
    EXPECT_FALSE(board->setPropertyList(nullptr, NSFilenamesPboardType));
    CFRetainPtr<CFURLRef> url =
        adoptCF(CFURLCreateWithFileSystemPath(nullptr, CFSTR("/tmp"), kCFURLPOSIXPathStyle, true));
    EXPECT_FALSE(board->setPropertyList(url.get(), NSFilenamesPboardType)) << "a URL is no property list";
    EXPECT_FALSE(board->setData(static_cast<CFDataRef>(static_cast<CFTypeRef>(CFSTR("not data"))),
                                NSStringPboardType));
    // After the refusals the declared type still holds no value.
    EXPECT_FALSE(board->propertyListForType(NSFilenamesPboardType));
}

TEST_F(Pasteboard, AStoredValueIsACopy) {
    board->declareTypes(typeArray({NSFilenamesPboardType}).get(), nullptr);
    CFRetainPtr<CFMutableArrayRef> paths = adoptCF(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    CFArrayAppendValue(paths.get(), CFSTR("/one"));
    // The board copies the array, so the later append leaves the stored list at one path.
    ASSERT_TRUE(board->setPropertyList(paths.get(), NSFilenamesPboardType));
    CFArrayAppendValue(paths.get(), CFSTR("/two"));
    CFRetainPtr<CFPropertyListRef> stored = board->propertyListForType(NSFilenamesPboardType);
    EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(stored.get())), 1);
}
