// ProviderPanel.h - loads ProviderPanel.ui (text and alias lists) with one controller per table.
#pragma once

#include "ProviderListController.h"

#include <AppKit/NSNib.h>
#include <AppKit/NSWindow.h>

#include <memory>

// The loaded lists: the file's objects, one controller per table ("textProviders", "aliasProviders"),
// and the panel's window (its content view holds both lists).
struct ProviderPanel {
    NSRef<NSNib> nib;
    std::unique_ptr<ProviderListController> textProviders;
    std::unique_ptr<ProviderListController> aliasProviders;
    NSWindow* window = nullptr;
};

// Loads ProviderPanel.ui of the main bundle. Null parts when the file is missing or there is no display.
ProviderPanel LoadProviderPanel();
