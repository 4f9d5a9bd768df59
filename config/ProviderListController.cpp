// ProviderListController.cpp - the agent's provider scripts in a table; the chosen one opened.
#include "ProviderListController.h"

#include "AgentApplication.h"

#include <UserProviders.h>

#include <AppKit/NSBundle.h>
#include <AppKit/NSButton.h>
#include <AppKit/NSLog.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFURL.h>
#include <LaunchServices/LaunchServices.h>

// These names must match the interface file's outlet and action names.
ProviderListController::ProviderListController() {
    outlet("providerTable", &mProviderTableView);
    outlet("editButton", &mEditButton);
    action("editProvider:", &ProviderListController::editProvider);
}

// The list is cleared first. Without a table outlet nothing is read, so the list stays empty.
void ProviderListController::awakeFromNib() {
    mContextProviders.clear();
    // Every row in the small control font, as the lists are secondary information.
    mSmallTextFont = NSFont::systemFontOfSize(11.0);
    if (!mProviderTableView)
        return;
    mProviderTableView->setFont(mSmallTextFont);
    mProviderTableView->setDataSource(this);
    mProviderTableView->setDelegate(this);
    // Tag 1 selects the alias providers; every other tag selects the text providers.
    mIsAliasList = mProviderTableView->tag() == kAliasProviderListTag;
    reloadList(mIsAliasList ? kAliasProvidersSubfolder : kTextProvidersSubfolder);
    // The table is told its row count changed after the reload. Nothing is selected, so the Edit
    // button starts disabled.
    mProviderTableView->noteNumberOfRowsChanged();
    mProviderTableView->deselectAll();
    mProviderTableView->setDoubleAction(this, &ProviderListController::editProvider);
    if (mEditButton)
        mEditButton->setEnabled(false);
}

// Bundled scripts come first, then the user's. For example, 3 bundled and 2 user scripts give rows
// 1 to 3 for the bundle's and rows 4 and 5 for the user's.
void ProviderListController::reloadList(CFStringRef subfolder) {
    mContextProviders.clear();
    CFRetainPtr<CFArrayRef> bundled;
    CFRetainPtr<CFURLRef> agent = CopyKeyvaneAgentURL();
    // With no agent URL or no bundle, the bundled list stays null.
    CFRetainPtr<CFBundleRef> agentBundle = agent ? adoptCF(CFBundleCreate(nullptr, agent.get())) : nullptr;
    if (agentBundle)
        bundled = adoptCF(CFBundleCopyResourceURLsOfType(agentBundle.get(), nullptr, subfolder));
    // The user's own scripts follow the bundle's; of two with one name the agent runs the user's.
    CFRetainPtr<CFArrayRef> users = adoptCF(CopyUserContextProviderURLs(subfolder));
    // With no user scripts, the bundle's array is used as it is, even when it is null.
    if (!users || CFArrayGetCount(users.get()) == 0) {
        mContextProviders = bundled;
        return;
    }
    CFRetainPtr<CFMutableArrayRef> all = adoptCF(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
    // If the array cannot be made, the list stays cleared and only the built-in row shows.
    if (!all)
        return;
    if (bundled)
        CFArrayAppendArray(all.get(), bundled.get(), CFRangeMake(0, CFArrayGetCount(bundled.get())));
    CFArrayAppendArray(all.get(), users.get(), CFRangeMake(0, CFArrayGetCount(users.get())));
    mContextProviders = CFRetainPtr<CFArrayRef>(all.get());
}

NSInteger ProviderListController::numberOfRowsInTableView(NSTableView*) {
    // There is always one extra row for the built-in source, even with no list. For example, 4
    // providers give 5 rows.
    return mContextProviders ? CFArrayGetCount(mContextProviders.get()) + 1 : 1;
}

CFRetainPtr<CFTypeRef> ProviderListController::objectValueForTableColumn(NSTableView*, NSTableColumn*,
                                                                         NSInteger row) {
    // Row 0 is localized through the main bundle; without a bundle the key itself is shown.
    if (row == 0) {
        CFStringRef key = mIsAliasList ? kBuiltInAliasProvider : kBuiltInTextProvider;
        NSBundle* bundle = NSBundle::mainBundle();
        return bundle ? CFRetainPtr<CFTypeRef>(bundle->localizedStringForKey(key, CFSTR(""), nullptr))
                      : CFRetainPtr<CFTypeRef>(key);
    }
    // Row r reads entry r - 1. A non-URL entry or a name that cannot be made shows the empty
    // string.
    if (mContextProviders && row >= 1 && row <= CFArrayGetCount(mContextProviders.get())) {
        auto url = static_cast<CFURLRef>(CFArrayGetValueAtIndex(mContextProviders.get(), row - 1));
        if (url && CFGetTypeID(url) == CFURLGetTypeID()) {
            CFRetainPtr<CFURLRef> bare = adoptCF(CFURLCreateCopyDeletingPathExtension(nullptr, url));
            CFRetainPtr<CFStringRef> name = bare ? adoptCF(CFURLCopyLastPathComponent(bare.get())) : nullptr;
            if (name)
                return CFRetainPtr<CFTypeRef>(name);
        }
    }
    return CFRetainPtr<CFTypeRef>(CFSTR(""));
}

void ProviderListController::tableViewSelectionDidChange(NSTableView*) {
    if (!mEditButton || !mProviderTableView)
        return;
    // The button is enabled only while exactly one row is selected and that row is not row 0.
    mEditButton->setEnabled(mProviderTableView->numberOfSelectedRows() == 1 &&
                            mProviderTableView->selectedRow() > 0);
}

// The selection is checked again here because this method serves both as the double action and as
// the button's action. Double-clicking row 0, or having no list, does nothing.
void ProviderListController::editProvider(NSObject*) {
    if (!mContextProviders || !mProviderTableView || mProviderTableView->numberOfSelectedRows() != 1)
        return;
    NSInteger row = mProviderTableView->selectedRow();
    if (row < 1 || row > CFArrayGetCount(mContextProviders.get()))
        return;
    auto url = static_cast<CFURLRef>(CFArrayGetValueAtIndex(mContextProviders.get(), row - 1));
    if (!url || CFGetTypeID(url) != CFURLGetTypeID())
        return;
    // A failed open is only logged; the user sees no alert.
    if (LSOpenCFURLRef(url, nullptr) != noErr)
        NSLog(CFSTR("An error ocurred while opening provider item"));
}
