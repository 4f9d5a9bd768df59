// MenuModelTests.cpp - menus and items as a model: ownership, editing, target/action, represented objects.
#include <AppKit/AppKit.h>

#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MenuModel, ItemsAreRetainedInOrderAndReleasedOnRemoval) {
    NSRef<NSMenu> menu = NSMenu::create(CFSTR("Classic Contextual Menu"));
    EXPECT_EQ(CFStringCompare(menu->title(), CFSTR("Classic Contextual Menu"), 0), kCFCompareEqualTo);
    NSRef<NSMenuItem> a = NSMenuItem::create(CFSTR("A"), nullptr, CFSTR(""));
    NSRef<NSMenuItem> c = NSMenuItem::create(CFSTR("C"), nullptr, CFSTR(""));
    menu->addItem(a.get());
    menu->addItem(c.get());
    NSRef<NSMenuItem> b = NSMenuItem::create(CFSTR("B"), nullptr, nullptr);
    menu->insertItem(b.get(), 1);
    // Index 3 equals the count after three items, so the separator is appended; the menu's hold
    // keeps it alive after the temporary reference goes away.
    menu->insertItem(NSMenuItem::separatorItem().get(), 3);
    // Index 9 lies past the end, so this insert is ignored and the count stays at 4, as checked
    // below.
    menu->insertItem(NSMenuItem::create(CFSTR("out of range"), nullptr, nullptr).get(), 9);

    ASSERT_EQ(menu->numberOfItems(), 4);
    EXPECT_EQ(menu->itemAtIndex(0), a.get());
    EXPECT_EQ(menu->itemAtIndex(1), b.get());
    EXPECT_EQ(menu->itemAtIndex(2), c.get());
    EXPECT_TRUE(menu->itemAtIndex(3)->isSeparatorItem());
    // Indices outside 0 to count minus one yield null rather than failing.
    EXPECT_EQ(menu->itemAtIndex(4), nullptr);
    EXPECT_EQ(menu->itemAtIndex(-1), nullptr);
    EXPECT_EQ(menu->itemWithTitle(CFSTR("C")), c.get());
    EXPECT_EQ(b->menu(), menu.get());
    // Two holders: the local reference and the menu.
    EXPECT_EQ(a->retainCount(), 2);

    // An item belongs to one menu at a time.
    NSRef<NSMenu> other = NSMenu::create(CFSTR("Other"));
    // a still belongs to menu, so adding it elsewhere is refused and other stays empty.
    other->addItem(a.get());
    EXPECT_EQ(other->numberOfItems(), 0);

    // Removing b clears its menu link and drops the menu's retain, leaving only the local one; c
    // shifts from index 2 to 1.
    menu->removeItem(b.get());
    EXPECT_EQ(b->menu(), nullptr);
    EXPECT_EQ(b->retainCount(), 1);
    EXPECT_EQ(menu->indexOfItem(c.get()), 1);
    // removeAllItems releases every item and clears each one's menu link, as a's count of 1 shows.
    menu->removeAllItems();
    EXPECT_EQ(menu->numberOfItems(), 0);
    EXPECT_EQ(a->retainCount(), 1);
    EXPECT_EQ(a->menu(), nullptr);
}

TEST(MenuModel, ItemPropertiesAsPluginMenusSetThem) {
    NSRef<NSMenu> menu = NSMenu::create(CFSTR("m"));
    NSMenuItem* item = menu->addItemWithTitle(CFSTR("Open"), nullptr, CFSTR(""));
    ASSERT_TRUE(item);
    // A fresh item starts enabled, off, not an alternate, and with the Command mask as its
    // modifiers.
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(item->state(), NSOffState);
    EXPECT_FALSE(item->isAlternate());
    EXPECT_EQ(item->keyEquivalentModifierMask(), NSCommandKeyMask);
    item->setAlternate(true);
    item->setKeyEquivalentModifierMask(NSShiftKeyMask | NSControlKeyMask);
    // The setter stores the union of both masks as given, pinned here by its raw value.
    EXPECT_EQ(item->keyEquivalentModifierMask(), 0x60000u);
    item->setTag(42);
    EXPECT_EQ(menu->itemWithTag(42), item);

    CFStringRef key = CFSTR("NAME");
    int id = 7;
    CFRetainPtr<CFNumberRef> number = adoptCF(CFNumberCreate(nullptr, kCFNumberIntType, &id));
    CFRetainPtr<CFDictionaryRef> record = adoptCF(CFDictionaryCreate(
        nullptr, reinterpret_cast<const void**>(&key), reinterpret_cast<const void**>(&number), 1,
        &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    // Counting retains before and after shows that setting the represented object retains it once,
    // and that clearing it with null gives that retain back.
    CFIndex before = CFGetRetainCount(record.get());
    item->setRepresentedObject(record.get());
    EXPECT_EQ(CFGetRetainCount(record.get()), before + 1);
    EXPECT_EQ(item->representedObject(), record.get());
    item->setRepresentedObject(nullptr);
    EXPECT_EQ(CFGetRetainCount(record.get()), before);

    NSMenuItemTitleAttributes attributes;
    attributes.hasColor = true;
    attributes.color = NSColor::grayColor();
    attributes.pointSize = 11;
    item->setAttributedTitle(CFSTR("Disabled look"), attributes);
    EXPECT_TRUE(item->hasTitleAttributes());
    EXPECT_EQ(item->titleAttributes().pointSize, 11);
    // Setting a plain title drops the attributes that came with the attributed one.
    item->setTitle(CFSTR("Plain"));
    EXPECT_FALSE(item->hasTitleAttributes());

    NSRef<NSMenuItem> separator = NSMenuItem::separatorItem();
    EXPECT_TRUE(separator->isSeparatorItem());
    // separatorItem makes a new item on each call rather than sharing one.
    EXPECT_NE(separator.get(), NSMenuItem::separatorItem().get());
}

TEST(MenuModel, SubmenusKnowTheirSupermenuAndAreRetained) {
    NSRef<NSMenu> menu = NSMenu::create(CFSTR("top"));
    NSMenuItem* tools = menu->addItemWithTitle(CFSTR("Tools"), nullptr, CFSTR(""));
    NSRef<NSMenu> submenu = NSMenu::create(CFSTR("Tools"));
    menu->setSubmenu(submenu.get(), tools);
    EXPECT_TRUE(tools->hasSubmenu());
    EXPECT_EQ(tools->submenu(), submenu.get());
    EXPECT_EQ(submenu->supermenu(), menu.get());
    // Held by the local reference and by the item it was set on.
    EXPECT_EQ(submenu->retainCount(), 2);
    // Dropping the last reference to the top menu frees its items, which release the submenu and
    // clear its supermenu link.
    menu = nullptr; // the whole tree goes
    EXPECT_EQ(submenu->retainCount(), 1);
    EXPECT_EQ(submenu->supermenu(), nullptr);
}

struct Controller {
    std::vector<std::string> chosen;
    // Records the sender's title, converted into a 64-byte buffer that holds the short titles used
    // here.
    void cmMenuItemSelected(NSMenuItem* sender) {
        char title[64] = "";
        CFStringGetCString(sender->title(), title, sizeof title, kCFStringEncodingUTF8);
        chosen.push_back(title);
    }
};

TEST(MenuModel, TargetAndActionCallTheMemberWithTheSender) {
    Controller controller;
    NSRef<NSMenuItem> item = NSMenuItem::create(CFSTR("Run"), nullptr, CFSTR(""));
    EXPECT_FALSE(item->hasAction());
    // With no target or action set, performing does nothing and records nothing.
    item->performAction(); // nothing to call
    // Binds a member function to an object; performAction then calls it on that object with the
    // item as sender.
    item->setTarget(&controller, &Controller::cmMenuItemSelected);
    EXPECT_EQ(item->target(), &controller);
    item->performAction();
    EXPECT_EQ(controller.chosen, std::vector<std::string>{"Run"});
}

TEST(MenuModel, AnActionMayReleaseTheMenuHoldingItsItem) {
    NSRef<NSMenu> menu = NSMenu::create(CFSTR("m"));
    bool ran = false;
    menu->addItemWithTitle(
        CFSTR("Last"),
        [&](NSMenuItem* sender) {
            // menu is captured by reference, so this drops the last reference to the menu while
            // its item's action is still running; the sender must still answer afterwards.
            menu = nullptr; // as the agent's clean-up does
            ran = sender->title() != nullptr;
        },
        CFSTR(""));
    // The item is fetched while the menu still lives; the call must outlive the menu's release.
    menu->itemAtIndex(0)->performAction();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(menu);
}

TEST(WindowLevels, KeysGiveTheLevels) {
    EXPECT_EQ(CGWindowLevelForKey(kCGNormalWindowLevelKey), NSNormalWindowLevel);
    EXPECT_EQ(CGWindowLevelForKey(kCGFloatingWindowLevelKey), NSFloatingWindowLevel);
    EXPECT_EQ(CGWindowLevelForKey(kCGStatusWindowLevelKey), NSStatusWindowLevel);
    EXPECT_EQ(CGWindowLevelForKey(kCGPopUpMenuWindowLevelKey), NSPopUpMenuWindowLevel);
    EXPECT_EQ(CGWindowLevelForKey(kCGOverlayWindowLevelKey), 102);
    // Keys below zero or equal to the key count are out of range and give level 0.
    EXPECT_EQ(CGWindowLevelForKey(-1), 0);
    EXPECT_EQ(CGWindowLevelForKey(kCGNumberOfWindowLevelKeys), 0);
}

} // namespace
