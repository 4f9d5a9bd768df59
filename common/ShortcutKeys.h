// ShortcutKeys.h - the keys of the shared domain and of the shortcut and key-combination records.
#pragma once

#include <CoreFoundation/CFString.h>

// Keys of the domain.
#define kShortcutListKey CFSTR("CM_SHORTCUTS")
#define kShowMenuShortcutKey CFSTR("SHOW_MENU_SHORTCUT")
#define kVersionKey CFSTR("VERSION")
#define kBezelImageKey CFSTR("BEZEL_IMAGE")

// Keys of a shortcut record; the last three also make up a key-combination record.
#define kShortcutPluginKey CFSTR("PLUGIN")
#define kShortcutSubmenuKey CFSTR("SUBMENU")
#define kShortcutNameKey CFSTR("NAME")
#define kShortcutPrefersTextKey CFSTR("PREFERS_TEXT_CONTEXT")
#define kShortcutKeyCharKey CFSTR("KEYCHAR")
#define kShortcutModifiersKey CFSTR("MODIFIERS")
#define kShortcutKeyCodeKey CFSTR("KEYCODE")
