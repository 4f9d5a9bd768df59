// CMItemKinds.h - how a plug-in's command record shows in a menu: as a separator, an item or nothing,
// and when it is the alternate of the item before it.
#pragma once

#include <AppKit/NSEvent.h>
#include <CoreFoundation/CFString.h>
#include <MacTypes.h>

enum class CMItemKind { none, separator, ordinary };

// A separator when the attributes say so, or when the title starts with the menu metacharacter "-"
// (unless kMenuItemAttrIgnoreMeta asks for the title as it stands); nothing for a record without a
// title; else an ordinary item.
CMItemKind CMItemKindOf(UInt32 attributes, CFStringRef title);

// A dynamic item that does not refuse to be one is the alternate of a dynamic item just before it.
bool CMItemIsAlternate(UInt32 attributes, bool previousItemWasDynamic);

// The modifiers held to show an alternate: Shift, Option and Control of the record's menu modifiers.
// The Command key never takes part.
NSEventModifierFlags CMItemAlternateModifierMask(UInt32 menuModifiers);
