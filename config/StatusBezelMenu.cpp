// StatusBezelMenu.cpp - the bezel pop-up: the agent's pictures by name, the choice stored and previewed.
#include "AgentApplication.h"
#include "StatusController.h"

#include <BezelWindow.h>
#include <KeyvaneIdentifiers.h>

#include <AppKit/NSBundle.h>
#include <AppKit/NSMenuItem.h>
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFPreferences.h>

namespace {

// Looks the key up in the main bundle with an empty default value, which makes NSBundle return the
// key itself when there is no translation. Without a bundle, the key is returned retained.
CFRetainPtr<CFStringRef> localizedString(CFStringRef key) {
    if (NSBundle* bundle = NSBundle::mainBundle())
        return bundle->localizedStringForKey(key, CFSTR(""), nullptr);
    return retainPtr(key);
}

} // namespace

// Items are removed from the last to the first so the remaining indices stay valid. The menu is
// then filled with "None" followed by the picture names.
void StatusController::populateBezelImageMenu(NSMenu* menu) {
    if (!menu)
        return;
    for (NSInteger index = menu->numberOfItems() - 1; index >= 0; --index)
        menu->removeItemAtIndex(index);

    std::vector<CFRetainPtr<CFStringRef>> titles;
    // "None" always comes first, so even without the agent the menu has one item.
    titles.push_back(localizedString(CFSTR("None")));
    // A missing agent, a bundle that cannot be made or no PNGs in "Bezel Images" all leave "None"
    // as the only item.
    if (CFRetainPtr<CFURLRef> agent = CopyKeyvaneAgentURL()) {
        CFRetainPtr<CFBundleRef> agentBundle = adoptCF(CFBundleCreate(nullptr, agent.get()));
        CFRetainPtr<CFArrayRef> pictures =
            agentBundle ? adoptCF(CFBundleCopyResourceURLsOfType(agentBundle.get(), CFSTR("png"),
                                                                 CFSTR("Bezel Images")))
                        : nullptr;
        for (CFIndex i = 0; pictures && i < CFArrayGetCount(pictures.get()); ++i) {
            auto url = static_cast<CFURLRef>(CFArrayGetValueAtIndex(pictures.get(), i));
            if (!url || CFGetTypeID(url) != CFURLGetTypeID())
                continue;
            // The extension is dropped before the last path component is taken, so ".../Bezel
            // Images/Star.png" becomes "Star".
            CFRetainPtr<CFURLRef> bare = adoptCF(CFURLCreateCopyDeletingPathExtension(nullptr, url));
            CFRetainPtr<CFStringRef> name = bare ? adoptCF(CFURLCopyLastPathComponent(bare.get())) : nullptr;
            if (name)
                titles.push_back(name);
        }
    }
    for (const auto& title : titles) {
        NSRef<NSMenuItem> item = NSMenuItem::create(title.get(), nullptr, CFSTR(""));
        item->setTarget(this, &StatusController::bezelMenuItemSelected);
        item->setState(NSOffState);
        item->setEnabled(true);
        menu->addItem(item.get());
    }
}

// The title is compared with the localized "None". A null title or "None" removes BEZEL_IMAGE and
// syncs it, with no preview; any other title is stored as the picture's name.
void StatusController::bezelMenuItemSelected(NSMenuItem* item) {
    if (!item)
        return;
    CFStringRef title = item->title();
    if (!title || CFStringCompare(title, localizedString(CFSTR("None")).get(), 0) == kCFCompareEqualTo) {
        CFPreferencesSetAppValue(CFSTR("BEZEL_IMAGE"), nullptr, kKeyvaneIdentifier);
        CFPreferencesAppSynchronize(kKeyvaneIdentifier);
        return;
    }
    CFPreferencesSetAppValue(CFSTR("BEZEL_IMAGE"), title, kKeyvaneIdentifier);
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);
    // The preview is shown only after the preference is written and synced. It gets the picture's
    // name and the same folder the menu was filled from.
    ShowBezelWindow(localizedString(CFSTR("Command Test")).get(), kKeyvaneAgentApp, title,
                    CFSTR("Bezel Images"));
}
