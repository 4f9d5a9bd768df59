// MenuDescriber.h - a built menu as readable lines, so that a test compares what the agent or the
// configuration application built with the menu it expects in one string.
#pragma once

#include <AppKit/NSMenu.h>
#include <AppKit/NSMenuItem.h>
#include <CoreFoundation/CFStringUTF8.h>

#include <cstdio>
#include <string>

namespace testsupport {

// One line per item: "-" for a separator, else "[title]" followed by its flags in this order:
// " alt 0x<modifier mask>" for an alternate, " red <points>" (or " coloured <points>") for a title with
// attributes, " disabled", " checked". A submenu's items follow their item, indented by two spaces.
inline std::string describeMenu(NSMenu* menu, const std::string& indent = "") {
    std::string out;
    for (NSInteger index = 0; index < menu->numberOfItems(); ++index) {
        NSMenuItem* item = menu->itemAtIndex(index);
        if (item->isSeparatorItem()) {
            out += indent + "-\n";
            continue;
        }
        out += indent + "[" + CFStringToUTF8(item->title()) + "]";
        if (item->isAlternate()) {
            char mask[32];
            std::snprintf(mask, sizeof mask, " alt 0x%lx",
                          static_cast<unsigned long>(item->keyEquivalentModifierMask()));
            out += mask;
        }
        if (item->hasTitleAttributes()) {
            NSMenuItemTitleAttributes attributes = item->titleAttributes();
            out += attributes.hasColor && attributes.color == NSColor::redColor() ? " red" : " coloured";
            out += " " + std::to_string(static_cast<int>(attributes.pointSize));
        }
        if (!item->isEnabled())
            out += " disabled";
        if (item->state() != NSOffState)
            out += " checked";
        out += "\n";
        if (item->submenu())
            out += describeMenu(item->submenu(), indent + "  ");
    }
    return out;
}

} // namespace testsupport
