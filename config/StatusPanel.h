// StatusPanel.h - loads the status panel (StatusPanel.ui) with its controller, for the main window to show.
#pragma once

#include "StatusController.h"

#include <AppKit/NSNib.h>
#include <AppKit/NSWindow.h>

#include <memory>

// The loaded panel: the file's objects, the controller connected to them, and the panel's window
// (its content view holds the rows, for a main window that wants to take them in).
struct StatusPanel {
    NSRef<NSNib> nib;
    std::unique_ptr<StatusController> controller;
    NSWindow* window() const { return controller ? controller->window() : nullptr; }
};

// Loads StatusPanel.ui of the main bundle and connects the controller (the default one when null).
// Null parts when the file is missing or there is no display.
StatusPanel LoadStatusPanel(std::unique_ptr<StatusController> controller = nullptr);
