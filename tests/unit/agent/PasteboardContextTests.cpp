// PasteboardContextTests.cpp - the context a Services pasteboard gives: the string or the file names, by what
// the front application prefers.
#include "PopUpTestSupport.h"

#include <AE/AEDataModel.h>

using namespace popuptest;

namespace {

// Sums up the context for comparison: typeNull (noting whether a data handle is present), a list
// with its item count, or Unicode text.
std::string describe(const AEDesc& desc) {
    if (desc.descriptorType == typeNull)
        return desc.dataHandle ? "null with data" : "null";
    if (desc.descriptorType == typeAEList) {
        long count = 0;
        AECountItems(&desc, &count);
        return "list " + std::to_string(count);
    }
    if (desc.descriptorType == typeUnicodeText) {
        // The data size is in bytes and the text is UTF-16, so dividing by two gives the code-unit
        // count; "abc" is 6 bytes, giving 3 units.
        std::u16string text(size_t(AEGetDescDataSize(&desc)) / 2, u'\0');
        AEGetDescData(&desc, text.data(), Size(text.size() * 2));
        // Each UTF-16 unit is narrowed to one char. That reproduces only ASCII text, such as "abc"
        // used here.
        return "text " + std::string(text.begin(), text.end());
    }
    return "other";
}

} // namespace

// For each case: what the pasteboard holds, whether file names are stored as an array or as a lone
// string, and whether the front application prefers text. The last field is the expected context.
TEST(PasteboardContext, TheStringOrTheFileNamesByThePreference) {
    testsupport::TempHome home;
    std::string first = (home.root() / "first.txt").string();
    std::string second = (home.root() / "second folder").string();
    testsupport::writeFile(first, "1");
    std::filesystem::create_directories(second);
    // This path is never created. Existing paths are kept and it is dropped: three names give
    // "list 2", and it alone gives "list 0".
    std::string missing = (home.root() / "missing").string();

    struct Case {
        const char* what;
        const char* text;
        std::vector<std::string> files;
        bool filesAsArray;
        bool prefersText;
        const char* expected;
    } cases[] = {
        {"string, text preferred", "abc", {}, true, true, "text abc"},
        {"string, files preferred", "abc", {}, true, false, "text abc"},
        {"files, text preferred", nullptr, {first, second}, true, true, "list 2"},
        {"files, files preferred", nullptr, {first, missing, second}, true, false, "list 2"},
        {"both, text preferred", "abc", {first}, true, true, "text abc"},
        {"both, files preferred", "abc", {first, second}, true, false, "list 2"},
        // File names that are not a list end the rule: the string is not taken instead.
        {"file names not a list, files preferred", "abc", {first}, false, false, "null"},
        {"file names not a list, text preferred", "abc", {first}, false, true, "text abc"},
        {"nothing usable", nullptr, {}, true, true, "null"},
        {"only missing files", nullptr, {missing}, true, false, "list 0"},
    };
    // A fresh delegate and pasteboard per case, so no earlier context survives into the next case.
    for (const Case& c : cases) {
        PopUpDelegate delegate;
        TestPasteboard board(c.text, c.files, c.filesAsArray);
        delegate.createContextFromPasteboard(board.get(), c.prefersText);
        EXPECT_EQ(describe(*delegate.mContextDesc.get()), c.expected) << c.what;
    }
}

// The file-name list holds a number before a real path. Only the string entry reaches the context
// list.
TEST(PasteboardContext, ValuesOfOtherKindsInTheFileListAreLeftOut) {
    testsupport::TempHome home;
    std::string file = (home.root() / "file").string();
    testsupport::writeFile(file, "x");
    // A pasteboard with a unique name is used here without TestPasteboard, so it is released
    // globally by hand at the end.
    NSRef<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
    board->declareTypes(cfArray({NSFilenamesPboardType}).get(), nullptr);
    int number = 3;
    CFRetainPtr<CFNumberRef> notAPath = adoptCF(CFNumberCreate(nullptr, kCFNumberIntType, &number));
    CFRetainPtr<CFStringRef> path = cfString(file);
    board->setPropertyList(cfArray({notAPath.get(), path.get()}).get(), NSFilenamesPboardType);

    PopUpDelegate delegate;
    delegate.createContextFromPasteboard(board.get(), false);
    EXPECT_EQ(describe(*delegate.mContextDesc.get()), "list 1");
    // A null pasteboard leaves the context built before it in place rather than clearing it.
    delegate.createContextFromPasteboard(nullptr, false); // nothing happens
    EXPECT_EQ(describe(*delegate.mContextDesc.get()), "list 1");
    board->releaseGlobally();
}
