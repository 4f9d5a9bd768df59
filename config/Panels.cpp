// Panels.cpp - loads the status panel and the provider lists from their interface files in the main bundle.
#include "ProviderPanel.h"
#include "StatusPanel.h"

#include <AppKit/NSBundle.h>

// A caller's controller becomes the nib owner; without one a default controller is made. If there
// is no bundle or the file does not load, the controller is dropped too, so the panel comes back
// with both parts null.
StatusPanel LoadStatusPanel(std::unique_ptr<StatusController> controller) {
    StatusPanel panel;
    panel.controller = controller ? std::move(controller) : std::make_unique<StatusController>();
    NSBundle* bundle = NSBundle::mainBundle();
    if (bundle)
        panel.nib = bundle->loadNibNamed(CFSTR("StatusPanel"), panel.controller.get());
    if (!panel.nib)
        panel.controller.reset();
    return panel;
}

// Both controllers get their nib identifier before the file is instantiated, because one file
// serves both tables. On failure both are reset, and the nib and window stay null.
ProviderPanel LoadProviderPanel() {
    ProviderPanel panel;
    panel.textProviders = std::make_unique<ProviderListController>();
    panel.textProviders->setNibIdentifier("textProviders");
    panel.aliasProviders = std::make_unique<ProviderListController>();
    panel.aliasProviders->setNibIdentifier("aliasProviders");
    NSBundle* bundle = NSBundle::mainBundle();
    NSRef<NSNib> nib = bundle ? NSNib::createWithNibNamed(CFSTR("ProviderPanel"), bundle) : nullptr;
    if (!nib || !nib->instantiateWithOwners({panel.textProviders.get(), panel.aliasProviders.get()})) {
        panel.textProviders.reset();
        panel.aliasProviders.reset();
        return panel;
    }
    // The window is null if no object has this identifier or the object is not a window; the nib
    // is kept either way.
    panel.window = dynamic_cast<NSWindow*>(nib->objectWithIdentifier("providerWindow"));
    panel.nib = std::move(nib);
    return panel;
}
