// PendingActions.cpp - the delegate's actions whose work is not built yet: running a shortcut, the pop-up and its choice.
#include "KeyvaneAgentDelegate.h"

#include <cstdio>

void KeyvaneAgentDelegate::handleShortcutEvent(UInt32 hotKeyNumber) {
    std::printf("Keyvane Agent->handleShortcutEvent %u: running a shortcut is not built yet\n", hotKeyNumber);
    std::fflush(stdout);
}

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
