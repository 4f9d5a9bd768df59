// AppKit.h - the whole AppKit subset: application, windows, views, controls, tables, panels, images, text,
// menus, bundles, files.
#pragma once

#include <AppKit/NSAlert.h>
#include <AppKit/NSApplication.h>
#include <AppKit/NSBundle.h>
#include <AppKit/NSButton.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSControl.h>
#include <AppKit/NSEvent.h>
#include <AppKit/NSFileManager.h>
#include <AppKit/NSFont.h>
#include <AppKit/NSGeometry.h>
#include <AppKit/NSImage.h>
#include <AppKit/NSImageView.h>
#include <AppKit/NSIndexSet.h>
#include <AppKit/NSLog.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSMenuItem.h>
#include <AppKit/NSNib.h>
#include <AppKit/NSObject.h>
#include <AppKit/NSOpenPanel.h>
#include <AppKit/NSPopUpButton.h>
#include <AppKit/NSScreen.h>
#include <AppKit/NSTableView.h>
#include <AppKit/NSTextField.h>
#include <AppKit/NSView.h>
#include <AppKit/NSViewAnimation.h>
#include <AppKit/NSWindow.h>
#include <AppKit/NSWindowLevel.h>
#include <AppKit/NSWorkspace.h>
