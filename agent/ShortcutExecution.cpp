// ShortcutExecution.cpp - running the command bound to a shortcut's hot key.
#include "KeyvaneAgentDelegate.h"

#include <cstdio>

void KeyvaneAgentDelegate::handleShortcutEvent(UInt32 hotKeyNumber) {
    std::printf("Keyvane Agent->handleShortcutEvent %u: running a shortcut is not built yet\n", hotKeyNumber);
    std::fflush(stdout);
}

void KeyvaneAgentDelegate::executeCMPlugin(CFURLRef, CFURLRef, CFStringRef, Boolean) {}
