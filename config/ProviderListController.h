// ProviderListController.h - one list of context sources: the built-in one, then the provider scripts.
#pragma once

#include <AppKit/NSFont.h>
#include <AppKit/NSNib.h>
#include <AppKit/NSTableView.h>
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

// Folders of the agent bundle's resources that hold the provider scripts (the agent reads the same).
#define kTextProvidersSubfolder CFSTR("Text Context Providers")
#define kAliasProvidersSubfolder CFSTR("Alias Context Providers")
// Localisation keys of row 0 of the two lists.
#define kBuiltInTextProvider CFSTR("Quillpick (built-in)")
#define kBuiltInAliasProvider CFSTR("Finder (built-in)")

// The table's tag says which list it shows: 1 the alias providers, anything else the text providers.
enum : NSInteger { kAliasProviderListTag = 1 };

// Serves one table of an interface file: its data source and delegate. Row 0 is the built-in source,
// row i the provider file i - 1 in the order the agent's bundle lists them. The list is read once, when
// the file is loaded. Two controllers in one file tell their objects apart by their nib identifier
// ("textProviders.providerTable", say).
class ProviderListController : public NSNibOwner, public NSTableViewDataSource, public NSTableViewDelegate {
  public:
    ProviderListController();
    ~ProviderListController() override = default;
    ProviderListController(const ProviderListController&) = delete;
    ProviderListController& operator=(const ProviderListController&) = delete;

    void awakeFromNib() override;
    // Replaces the list by every resource file in that folder of the agent's bundle; only the built-in
    // row remains when the agent (after logging "Could not find KeyvaneAgent.app") or the folder is missing.
    void reloadList(CFStringRef subfolder);

    NSInteger numberOfRowsInTableView(NSTableView* table) override;
    // Row 0: the localised built-in name; a provider row: its file name without extension, the name the
    // agent matches against the front application; any other row: the empty string.
    CFRetainPtr<CFTypeRef> objectValueForTableColumn(NSTableView* table, NSTableColumn* column,
                                                     NSInteger row) override;
    // The Edit button is enabled exactly while one provider row (not row 0) is selected.
    void tableViewSelectionDidChange(NSTableView* table) override;
    // Opens the one selected provider file in the application the desktop assigns to it; the table's
    // double action and the Edit button's action.
    void editProvider(NSObject* sender);

    NSTableView* tableView() const { return mProviderTableView; }
    NSButton* editButton() const { return mEditButton; }
    Boolean isAliasList() const { return mIsAliasList; }
    CFArrayRef contextProviders() const { return mContextProviders.get(); }

  private:
    NSTableView* mProviderTableView = nullptr;
    NSButton* mEditButton = nullptr;
    CFRetainPtr<CFArrayRef> mContextProviders;
    Boolean mIsAliasList = false;
    NSFont mSmallTextFont;
};
