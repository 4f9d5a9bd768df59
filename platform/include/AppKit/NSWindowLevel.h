// NSWindowLevel.h - window levels: the Core Graphics level keys and values, and AppKit's level names.
#pragma once

#include <cstdint>

// NSWindowLevel is the same signed 32-bit type as CGWindowLevel, so AppKit level names and values
// from CGWindowLevelForKey compare directly.
typedef int32_t CGWindowLevel;
typedef int32_t CGWindowLevelKey;
typedef CGWindowLevel NSWindowLevel;

// Keys are indexes numbered 0 to 20 in a row.
enum : CGWindowLevelKey {
    kCGBaseWindowLevelKey = 0,
    kCGMinimumWindowLevelKey = 1,
    kCGDesktopWindowLevelKey = 2,
    kCGBackstopMenuLevelKey = 3,
    kCGNormalWindowLevelKey = 4,
    kCGFloatingWindowLevelKey = 5,
    kCGTornOffMenuWindowLevelKey = 6,
    kCGDockWindowLevelKey = 7,
    kCGMainMenuWindowLevelKey = 8,
    kCGStatusWindowLevelKey = 9,
    kCGModalPanelWindowLevelKey = 10,
    kCGPopUpMenuWindowLevelKey = 11,
    kCGDraggingWindowLevelKey = 12,
    kCGScreenSaverWindowLevelKey = 13,
    kCGMaximumWindowLevelKey = 14,
    kCGOverlayWindowLevelKey = 15,
    kCGHelpWindowLevelKey = 16,
    kCGUtilityWindowLevelKey = 17,
    kCGDesktopIconWindowLevelKey = 18,
    kCGCursorWindowLevelKey = 19,
    kCGAssistiveTechHighWindowLevelKey = 20,
    // Counts the keys (21). Any key from here up is out of range, and CGWindowLevelForKey answers
    // 0 for it.
    kCGNumberOfWindowLevelKeys
};

// The level of a key; kCGNormalWindowLevel (0) for a key out of range.
CGWindowLevel CGWindowLevelForKey(CGWindowLevelKey key);

// Several names share level 3. For NSWindow::setLevel, each level above 0 stays above normal
// windows. From NSPopUpMenuWindowLevel (101) up, the window is also marked as a pop-up menu: 25
// floats but is decorated, while 101, 102 and 1000 are not.
enum : NSWindowLevel {
    NSNormalWindowLevel = 0,
    NSFloatingWindowLevel = 3,
    NSSubmenuWindowLevel = 3,
    NSTornOffMenuWindowLevel = 3,
    NSModalPanelWindowLevel = 8,
    NSDockWindowLevel = 20,
    NSMainMenuWindowLevel = 24,
    NSStatusWindowLevel = 25,
    NSPopUpMenuWindowLevel = 101,
    NSOverlayWindowLevel = 102,
    NSScreenSaverWindowLevel = 1000,
};
