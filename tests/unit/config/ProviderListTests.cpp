// ProviderListTests.cpp - the provider lists' rows without a window.
#include <ProviderListController.h>

#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Asks the data-source method for a row with no table and no column. Any value that is not a
// string comes back as a marker text, so a type mismatch shows in the failure message. Names
// longer than the 1024-byte buffer are not supported.
std::string rowText(ProviderListController& controller, NSInteger row) {
    CFRetainPtr<CFTypeRef> value = controller.objectValueForTableColumn(nullptr, nullptr, row);
    if (!value || CFGetTypeID(value.get()) != CFStringGetTypeID())
        return "(not a string)";
    char buffer[1024];
    CFStringGetCString(static_cast<CFStringRef>(value.get()), buffer, sizeof buffer, kCFStringEncodingUTF8);
    return buffer;
}

} // namespace

// The built-in row is always row 0, and the scripts follow it. Rows 2 and -1 lie outside the two
// rows and must give empty text.
TEST(ProviderListTest, TheTextListShowsTheBuiltInSourceThenTheScriptsByName) {
    ProviderListController controller;
    controller.awakeFromNib(); // no table: nothing is loaded
    EXPECT_EQ(controller.numberOfRowsInTableView(nullptr), 1);
    controller.reloadList(kTextProvidersSubfolder);
    ASSERT_EQ(controller.numberOfRowsInTableView(nullptr), 2);
    // No translation in the host's strings: the key itself.
    EXPECT_EQ(rowText(controller, 0), "Quillpick (built-in)");
    EXPECT_EQ(rowText(controller, 1), "TextEdit");
    EXPECT_EQ(rowText(controller, 2), "");
    EXPECT_EQ(rowText(controller, -1), "");
    controller.editProvider(nullptr); // no table, no selection: nothing happens
}

// With no scripts found, the count stays at one, and row 1 reads as empty text.
TEST(ProviderListTest, AnEmptyOrMissingFolderLeavesOnlyTheBuiltInRow) {
    ProviderListController controller;
    controller.reloadList(kAliasProvidersSubfolder);
    EXPECT_EQ(controller.numberOfRowsInTableView(nullptr), 1);
    controller.reloadList(CFSTR("No Such Folder"));
    EXPECT_EQ(controller.numberOfRowsInTableView(nullptr), 1);
    EXPECT_EQ(rowText(controller, 1), "");
}
