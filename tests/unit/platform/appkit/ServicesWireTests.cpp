// ServicesWireTests.cpp - a request's bytes carry the pasteboard whole; anything malformed is refused with a
// reason.
#include "appkit/ServicesWire.h"

#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <string>

using namespace appkit;

namespace {

// Builds a CF array whose elements are retained by the standard callbacks; adoptCF takes over the
// reference returned by Create.
CFRetainPtr<CFArrayRef> array(std::initializer_list<CFTypeRef> values) {
    std::vector<CFTypeRef> items(values);
    return adoptCF(CFArrayCreate(nullptr, items.data(), CFIndex(items.size()), &kCFTypeArrayCallBacks));
}

// Keys and values are retained by the standard callbacks; a later pair with the same key replaces
// an earlier one.
CFRetainPtr<CFDictionaryRef> dictionary(std::initializer_list<std::pair<CFTypeRef, CFTypeRef>> entries) {
    CFRetainPtr<CFMutableDictionaryRef> result = adoptCF(CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    for (auto& [key, value] : entries)
        CFDictionarySetValue(result.get(), key, value);
    return CFRetainPtr<CFDictionaryRef>(result.get());
}

// Flattens to a binary plist, so the malformed cases below are readable property lists that are
// wrong only in structure.
CFRetainPtr<CFDataRef> flattened(CFPropertyListRef value) {
    return adoptCF(CFPropertyListCreateData(nullptr, value, kCFPropertyListBinaryFormat_v1_0, 0, nullptr));
}

} // namespace

TEST(ServicesWire, ARequestCarriesEveryDeclaredTypeThatHoldsAValue) {
    NSRef<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
    // Four types are declared but only three get values; "empty" has none.
    board->declareTypes(
        array({NSStringPboardType, CFSTR("empty"), NSFilenamesPboardType, CFSTR("bytes")}).get(), nullptr);
    board->setString(CFSTR("some text"), NSStringPboardType);
    board->setPropertyList(array({CFSTR("/a"), CFSTR("/b")}).get(), NSFilenamesPboardType);
    const UInt8 bytes[] = {0, 1, 0xff};
    CFRetainPtr<CFDataRef> data = adoptCF(CFDataCreate(nullptr, bytes, sizeof bytes));
    board->setData(data.get(), CFSTR("bytes"));

    // Flattens the message, the user data and each declared type that holds a value.
    CFRetainPtr<CFDataRef> request = createRequestData(CFSTR("doIt"), CFSTR("extra"), board.get());
    // The pasteboard is released before parsing, so everything the parsed pasteboard holds must
    // come from the request's bytes.
    board->releaseGlobally();
    ASSERT_TRUE(request);

    ServicesRequest parsed;
    std::string problem;
    ASSERT_TRUE(parseRequestData(request.get(), parsed, problem)) << problem;
    EXPECT_TRUE(CFEqual(parsed.message.get(), CFSTR("doIt")));
    EXPECT_TRUE(CFEqual(parsed.userData.get(), CFSTR("extra")));
    // Types come back in declaration order with "empty" left out.
    EXPECT_TRUE(CFEqual(parsed.pasteboard->types().get(),
                        array({NSStringPboardType, NSFilenamesPboardType, CFSTR("bytes")}).get()));
    EXPECT_TRUE(CFEqual(parsed.pasteboard->stringForType(NSStringPboardType).get(), CFSTR("some text")));
    EXPECT_TRUE(CFEqual(parsed.pasteboard->propertyListForType(NSFilenamesPboardType).get(),
                        array({CFSTR("/a"), CFSTR("/b")}).get()));
    EXPECT_TRUE(CFEqual(parsed.pasteboard->dataForType(CFSTR("bytes")).get(), data.get()));
    // The request's pasteboard is no named pasteboard of the process.
    EXPECT_NE(NSPasteboard::pasteboardWithName(parsed.pasteboard->name()).get(), parsed.pasteboard.get());
    NSPasteboard::pasteboardWithName(parsed.pasteboard->name())->releaseGlobally();

    // A request without user data or a pasteboard still parses: user data comes back null and the
    // pasteboard has no types.
    CFRetainPtr<CFDataRef> noBoard = createRequestData(CFSTR("doIt"), nullptr, nullptr);
    ServicesRequest bare;
    ASSERT_TRUE(parseRequestData(noBoard.get(), bare, problem)) << problem;
    EXPECT_FALSE(bare.userData);
    EXPECT_EQ(CFArrayGetCount(bare.pasteboard->types().get()), 0);
}

TEST(ServicesWire, MalformedRequestsAreRefused) {
    CFRetainPtr<CFArrayRef> types = array({NSStringPboardType});
    CFRetainPtr<CFDictionaryRef> contents = dictionary({{NSStringPboardType, CFSTR("x")}});
    int fortyTwo = 42;
    CFRetainPtr<CFNumberRef> number = adoptCF(CFNumberCreate(nullptr, kCFNumberIntType, &fortyTwo));
    // The bytes begin like a binary plist header, but the rest cannot be read.
    const UInt8 garbage[] = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xff, 0x00};
    struct Case {
        const char* what;
        CFRetainPtr<CFDataRef> data;
    };
    // Each case breaks one rule. The data must be a dictionary whose message is a non-empty string
    // and whose user data, if present, is a string. Its types must be an array of strings, and its
    // contents a dictionary keyed only by declared types.
    Case cases[] = {
        {"no data", nullptr},
        {"bytes that are no property list", adoptCF(CFDataCreate(nullptr, garbage, sizeof garbage))},
        {"an array", flattened(types.get())},
        {"no message", flattened(dictionary({{CFSTR("NSPasteboardTypes"), types.get()},
                                             {CFSTR("NSPasteboardContents"), contents.get()}})
                                     .get())},
        {"an empty message", flattened(dictionary({{CFSTR("NSMessage"), CFSTR("")},
                                                   {CFSTR("NSPasteboardTypes"), types.get()},
                                                   {CFSTR("NSPasteboardContents"), contents.get()}})
                                           .get())},
        {"user data of a number", flattened(dictionary({{CFSTR("NSMessage"), CFSTR("m")},
                                                        {CFSTR("NSUserData"), number.get()},
                                                        {CFSTR("NSPasteboardTypes"), types.get()},
                                                        {CFSTR("NSPasteboardContents"), contents.get()}})
                                                .get())},
        {"no types", flattened(dictionary({{CFSTR("NSMessage"), CFSTR("m")},
                                           {CFSTR("NSPasteboardContents"), contents.get()}})
                                   .get())},
        {"a type that is a number",
         flattened(dictionary({{CFSTR("NSMessage"), CFSTR("m")},
                               {CFSTR("NSPasteboardTypes"), array({number.get()}).get()},
                               {CFSTR("NSPasteboardContents"), dictionary({}).get()}})
                       .get())},
        {"contents for an undeclared type",
         flattened(dictionary({{CFSTR("NSMessage"), CFSTR("m")},
                               {CFSTR("NSPasteboardTypes"), array({CFSTR("other")}).get()},
                               {CFSTR("NSPasteboardContents"), contents.get()}})
                       .get())},
        {"contents of a string", flattened(dictionary({{CFSTR("NSMessage"), CFSTR("m")},
                                                       {CFSTR("NSPasteboardTypes"), types.get()},
                                                       {CFSTR("NSPasteboardContents"), CFSTR("x")}})
                                               .get())},
    };
    // Each refusal must come with a non-empty reason and leave no pasteboard in the request.
    for (Case& c : cases) {
        ServicesRequest request;
        std::string problem;
        EXPECT_FALSE(parseRequestData(c.data.get(), request, problem)) << c.what;
        EXPECT_FALSE(problem.empty()) << c.what;
        EXPECT_FALSE(request.pasteboard) << c.what;
    }
}

TEST(ServicesWire, RepliesCarryTheResultAndAnyError) {
    bool performed = false;
    CFRetainPtr<CFStringRef> error;
    // A reply encodes the result and an optional error, and parsing restores both.
    ASSERT_TRUE(parseReplyData(createReplyData(true, nullptr).get(), performed, error));
    EXPECT_TRUE(performed);
    EXPECT_FALSE(error);
    ASSERT_TRUE(parseReplyData(createReplyData(false, CFSTR("why")).get(), performed, error));
    EXPECT_FALSE(performed);
    EXPECT_TRUE(CFEqual(error.get(), CFSTR("why")));

    // Null data is refused, as is a reply whose result is the string "yes".
    EXPECT_FALSE(parseReplyData(nullptr, performed, error));
    EXPECT_FALSE(parseReplyData(flattened(dictionary({{CFSTR("NSServiceResult"), CFSTR("yes")}}).get()).get(),
                                performed, error));
}
