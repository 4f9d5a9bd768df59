// ContextualMenuPopup.cpp - the pop-up menu of every plug-in's commands, from its hot key or the Services entry.
#include "KeyvaneAgentDelegate.h"

#include <cstdio>

void KeyvaneAgentDelegate::showContextualMenu(NSPasteboard* pasteboard, CFStringRef userData,
                                              CFStringRef* error) {
    (void)pasteboard;
    (void)userData;
    (void)error;
    std::printf("Keyvane Agent->showContextualMenu: the contextual-menu pop-up is not built yet\n");
    std::fflush(stdout);
}

void KeyvaneAgentDelegate::cmMenuItemSelected(NSMenuItem* sender) {
    (void)sender;
    std::printf("Keyvane Agent->cmMenuItemSelected: running a chosen command is not built yet\n");
    std::fflush(stdout);
}

void KeyvaneAgentDelegate::populateContextualMenu(NSMenu*, const AEDesc*) {}
void KeyvaneAgentDelegate::menuDidClose(NSMenu*) {}
void KeyvaneAgentDelegate::postMenuCleanup() {}
