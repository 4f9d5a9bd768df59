// NSGeometry.h - points, sizes and rectangles in screen points with the origin at the lower left, y upwards.
#pragma once

#include <cmath>

typedef double CGFloat;
typedef long NSInteger;
typedef unsigned long NSUInteger;

struct NSPoint {
    CGFloat x = 0;
    CGFloat y = 0;
};
struct NSSize {
    CGFloat width = 0;
    CGFloat height = 0;
};
struct NSRect {
    NSPoint origin;
    NSSize size;
};

inline NSPoint NSMakePoint(CGFloat x, CGFloat y) {
    return NSPoint{x, y};
}
inline NSSize NSMakeSize(CGFloat width, CGFloat height) {
    return NSSize{width, height};
}
inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
    return NSRect{{x, y}, {width, height}};
}
inline const NSPoint NSZeroPoint{};
inline const NSSize NSZeroSize{};
inline const NSRect NSZeroRect{};

inline CGFloat NSMinX(NSRect r) {
    return r.origin.x;
}
inline CGFloat NSMinY(NSRect r) {
    return r.origin.y;
}
inline CGFloat NSMaxX(NSRect r) {
    return r.origin.x + r.size.width;
}
inline CGFloat NSMaxY(NSRect r) {
    return r.origin.y + r.size.height;
}
// NSMakeRect(10, 0, 4, 2) gives 10 + 4 * 0.5 = 12.
inline CGFloat NSMidX(NSRect r) {
    return r.origin.x + r.size.width * 0.5;
}
inline CGFloat NSMidY(NSRect r) {
    return r.origin.y + r.size.height * 0.5;
}
inline CGFloat NSWidth(NSRect r) {
    return r.size.width;
}
inline CGFloat NSHeight(NSRect r) {
    return r.size.height;
}
// A negative or zero width or height counts as empty, and so does a NaN size, because every
// comparison with NaN is false.
inline bool NSIsEmptyRect(NSRect r) {
    return !(r.size.width > 0 && r.size.height > 0);
}
// Half-open: the minimum edges belong to the rect and the maximum edges do not, so for
// NSMakeRect(0, 0, 10, 10) the point (0, 0) is inside and (10, 5) is not; a rect with a negative
// size contains no point.
inline bool NSPointInRect(NSPoint p, NSRect r) {
    return p.x >= NSMinX(r) && p.x < NSMaxX(r) && p.y >= NSMinY(r) && p.y < NSMaxY(r);
}
inline bool NSEqualPoints(NSPoint a, NSPoint b) {
    return a.x == b.x && a.y == b.y;
}
inline bool NSEqualSizes(NSSize a, NSSize b) {
    return a.width == b.width && a.height == b.height;
}
// Exact floating-point comparison of all four values, with no tolerance.
inline bool NSEqualRects(NSRect a, NSRect b) {
    return NSEqualPoints(a.origin, b.origin) && NSEqualSizes(a.size, b.size);
}
