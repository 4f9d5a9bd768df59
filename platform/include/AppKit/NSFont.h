// NSFont.h - a font as a value: a family name (a fontconfig family; "Sans" is the system font) and a size.
#pragma once

#include <AppKit/NSGeometry.h>

#include <string>

struct NSFont {
    std::string familyName = "Sans";
    CGFloat pointSize = 13.0; // one point is one pixel, as on a standard-resolution Mac screen
    bool bold = false;

    static NSFont systemFontOfSize(CGFloat size) { return NSFont{"Sans", size > 0 ? size : 13.0, false}; }
    static NSFont boldSystemFontOfSize(CGFloat size) { return NSFont{"Sans", size > 0 ? size : 13.0, true}; }
    static NSFont labelFontOfSize(CGFloat size) { return NSFont{"Sans", size > 0 ? size : 10.0, false}; }
    static NSFont menuFontOfSize(CGFloat size) { return NSFont{"Sans", size > 0 ? size : 14.0, false}; }

    bool operator==(const NSFont&) const = default;
};
