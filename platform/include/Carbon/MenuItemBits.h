/* MenuItemBits.h - the attribute and modifier bits of a menu item, as a contextual-menu plug-in's command
 * records carry them ('cmat', 'cmmd') and as the menus show them. Plain constants: nothing is owned. */
#ifndef MACPLATFORM_CARBON_MENUITEMBITS_H
#define MACPLATFORM_CARBON_MENUITEMBITS_H

#include <MacTypes.h>

typedef OptionBits MenuItemAttributes;

/* Menu-item attribute bits ('cmat'). */
enum {
    kMenuItemAttrDisabled = 1u << 0,
    kMenuItemAttrIconDisabled = 1u << 1,
    kMenuItemAttrSubmenuParentChoosable = 1u << 2,
    kMenuItemAttrDynamic = 1u << 3,              /* one of a group of alternates; see 'cmmd' */
    kMenuItemAttrNotPreviousAlternate = 1u << 4, /* starts a new group of alternates */
    kMenuItemAttrHidden = 1u << 5,
    kMenuItemAttrSeparator = 1u << 6,
    kMenuItemAttrSectionHeader = 1u << 7,
    kMenuItemAttrIgnoreMeta = 1u << 8,
    kMenuItemAttrAutoRepeat = 1u << 9,
    kMenuItemAttrUseVirtualKey = 1u << 10,
    kMenuItemAttrCustomDraw = 1u << 11,
    kMenuItemAttrIncludeInCmdKeyMatching = 1u << 12,
    kMenuItemAttrAutoDisable = 1u << 13,
    kMenuItemAttrUpdateSingleItem = 1u << 14
};

/* Modifier bits of a menu item's key equivalent ('cmmd'); the Command key is implied unless
 * kMenuNoCommandModifier. */
enum {
    kMenuNoModifiers = 0,
    kMenuShiftModifier = 1u << 0,
    kMenuOptionModifier = 1u << 1,
    kMenuControlModifier = 1u << 2,
    kMenuNoCommandModifier = 1u << 3
};

#endif
