// PlistNodeConversion.h - converts between libplist node trees and Core Foundation property lists (internal).
#pragma once

#include <CoreFoundation/CFPropertyList.h>

#include <plist/plist.h>

namespace cf::plistnode {

// Deeper trees are refused on both paths: they only come from malicious input or a container that
// holds itself, and refusing them keeps the recursion off the end of the stack.
constexpr int kMaxNestingDepth = 512;

// A new Core Foundation tree (+1) for the node, with the given kCFPropertyList... mutability; NULL when
// the node holds something that is not a property list (a UID, a key outside a dictionary, text that is
// not UTF-8, a nesting deeper than kMaxNestingDepth).
CFPropertyListRef createFromNode(plist_t node, CFOptionFlags mutability);

// A new libplist tree (free it with plist_free); NULL when the object is not a property list that
// libplist can represent (a non-string dictionary key, a string with a NUL character, a date outside
// the ±68 years around 2001 that the library can hold or in the second before it, too deep a nesting).
plist_t createNode(CFPropertyListRef object);

} // namespace cf::plistnode
