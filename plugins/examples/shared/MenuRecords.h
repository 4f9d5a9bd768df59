/* MenuRecords.h - appending command records, separators and submenus to a command list. */
#ifndef EXAMPLES_MENU_RECORDS_H
#define EXAMPLES_MENU_RECORDS_H

#include <Carbon/Carbon.h>

/* Appends a command titled `title` (UTF-8) with its command ID, attribute and modifier bits. */
OSStatus AddMenuCommand(AEDescList* list, const char* title, SInt32 commandID, MenuItemAttributes attributes,
                        UInt32 modifiers);
/* Appends a separator line. */
OSStatus AddMenuSeparator(AEDescList* list);
/* Appends a submenu titled `title` holding the commands of `submenu` (copied; the caller disposes of
 * its own). */
OSStatus AddSubmenu(AEDescList* list, const char* title, const AEDescList* submenu);

#endif
