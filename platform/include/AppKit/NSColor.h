// NSColor.h - a device RGB colour with alpha, as a value.
#pragma once

#include <AppKit/NSGeometry.h>

// Components are kept as given, with no clamping to 0 to 1; a default-constructed colour is opaque
// black, since only alpha starts at 1.
struct NSColor {
    CGFloat red = 0;
    CGFloat green = 0;
    CGFloat blue = 0;
    CGFloat alpha = 1;

    static NSColor colorWithDeviceRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
        return NSColor{r, g, b, a};
    }
    static NSColor colorWithDeviceWhite(CGFloat w, CGFloat a) { return NSColor{w, w, w, a}; }
    static NSColor whiteColor() { return NSColor{1, 1, 1, 1}; }
    static NSColor blackColor() { return NSColor{0, 0, 0, 1}; }
    static NSColor grayColor() { return NSColor{0.5, 0.5, 0.5, 1}; }
    static NSColor redColor() { return NSColor{1, 0, 0, 1}; }
    static NSColor blueColor() { return NSColor{0, 0, 1, 1}; }
    static NSColor clearColor() { return NSColor{0, 0, 0, 0}; }
    static NSColor windowBackgroundColor() { return NSColor{0.93, 0.93, 0.93, 1}; }
    static NSColor controlTextColor() { return blackColor(); }

    // Compares all four components exactly, so colours that differ by any rounding are unequal,
    // and clearColor equals no opaque colour.
    bool operator==(const NSColor&) const = default;
};
