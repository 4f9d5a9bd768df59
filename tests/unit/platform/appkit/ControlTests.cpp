// ControlTests.cpp - buttons and pop-up buttons: states, actions with their senders, selection, and the menu
// rebuilt before each opening.
#include "AppKitTestSupport.h"
#include "XvfbDisplay.h"

#include <CoreFoundation/CFString.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::XvfbDisplay;

namespace {

// Traced: the first click turns the box on and sends (3, on). setState(off) sends nothing. The
// second click turns it on again and sends (3, on). The disabled click neither toggles nor sends,
// so the box stays on.
TEST(Button, CheckBoxClickTogglesThenSendsTheActionWithItsTag) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    std::vector<std::pair<NSInteger, NSInteger>> sent; // tag, state at the time
    // -9 marks a sender that is not a button, which would fail the comparison below.
    NSRef<NSButton> box = NSButton::checkboxWithTitle(CFSTR("Two folders"), [&](NSObject* sender) {
        auto* button = dynamic_cast<NSButton*>(sender);
        sent.push_back({sender->tag(), button ? button->state() : -9});
    });
    box->setTag(3);
    EXPECT_EQ(box->buttonType(), NSSwitchButton);
    EXPECT_EQ(appkittest::utf8(box->title()), "Two folders");

    box->performClick();
    box->setState(NSOffState); // no action
    box->performClick();
    box->setEnabled(false);
    box->performClick(); // disabled: nothing
    EXPECT_EQ(sent, (std::vector<std::pair<NSInteger, NSInteger>>{{3, NSOnState}, {3, NSOnState}}));
    EXPECT_EQ(box->state(), NSOnState);
    box->setState(NSMixedState);
    EXPECT_EQ(box->state(), NSMixedState);

    // The push button has no action at all, so sendAction has nothing to call and reports false.
    NSRef<NSButton> push = NSButton::buttonWithTitle(CFSTR("OK"), nullptr);
    push->setState(NSOnState);
    EXPECT_EQ(push->state(), NSOffState) << "a push button has no state";
    EXPECT_FALSE(push->sendAction()) << "no action to send";
    // Changing the type after creation must keep the title and allow a state from then on.
    push->setButtonType(NSSwitchButton);
    push->setState(NSOnState);
    EXPECT_EQ(push->state(), NSOnState);
    EXPECT_EQ(appkittest::utf8(push->title()), "OK") << "the title survives the new widget";
}

// This menu delegate logs every callback in order. It refills the menu each time it is asked, and
// when the menu opens it types any queued keys through XTest on the test's own connection.
struct MenuRecorder : NSMenuDelegate {
    std::vector<std::string> events;
    int rebuilds = 0;
    Display* display = nullptr;
    std::vector<KeySym> keys;
    // removeAllItems comes first so that a second opening does not append a second set of three
    // items.
    void menuNeedsUpdate(NSMenu* menu) override {
        ++rebuilds;
        events.push_back("needsUpdate");
        // Rebuilt from nothing each time, as the item menus are.
        menu->removeAllItems();
        for (const char* title : {"None", "Copy path", "Reveal"}) {
            CFRetainPtr<CFStringRef> text =
                adoptCF(CFStringCreateWithCString(nullptr, title, kCFStringEncodingUTF8));
            NSMenuItem* item = menu->addItemWithTitle(text.get(), nullptr, CFSTR(""));
            std::string name = title;
            // The name is captured by value. The closure also captures this, so the recorder must
            // outlive the menu that holds these actions.
            item->setAction([this, name](NSMenuItem*) { events.push_back("item " + name); });
        }
        NSMenuItemTitleAttributes red;
        red.hasColor = true;
        red.color = NSColor::redColor();
        red.pointSize = 14;
        // Index 2 is "Reveal", the last of the three titles added above.
        menu->itemAtIndex(2)->setAttributedTitle(CFSTR("Reveal"), red);
    }
    // The keys are sent only once the menu is about to show, so the open menu is the one that gets
    // them. XSync pushes them to the server before returning.
    void menuWillOpen(NSMenu*) override {
        events.push_back("willOpen");
        for (KeySym key : keys) {
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, CurrentTime);
        }
        XSync(display, False);
    }
};

// Selection is an index into the item list, so inserting or removing items ahead of it must move
// it. An empty list has no selection (-1).
TEST(PopUpButton, SelectionFollowsTheMenu) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    NSRef<NSPopUpButton> popUp = NSPopUpButton::create(NSMakeRect(0, 0, 100, 20), false);
    EXPECT_NE(popUp->menu(), nullptr);
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
    // For the later checks to hold, the repeated "Bezel" must end up last, giving None, Bezel,
    // with the earlier copy removed rather than the new one dropped.
    popUp->addItemsWithTitles({CFSTR("Bezel"), CFSTR("None"), CFSTR("Bezel")}); // titles stay unique
    EXPECT_EQ(popUp->numberOfItems(), 2);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0) << "a filled pop-up list has a selection";
    EXPECT_TRUE(popUp->selectItemWithTitle(CFSTR("Bezel")));
    EXPECT_EQ(appkittest::utf8(popUp->titleOfSelectedItem()), "Bezel");
    EXPECT_FALSE(popUp->selectItemWithTitle(CFSTR("Missing")));
    EXPECT_EQ(appkittest::utf8(popUp->titleOfSelectedItem()), "Bezel");
    // Item 0 is "None", so selecting tag 7 moves the selection from "Bezel" at index 1 to index 0.
    popUp->itemAtIndex(0)->setTag(7);
    EXPECT_TRUE(popUp->selectItemWithTag(7));
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0);
    popUp->insertItemWithTitle(CFSTR("First"), 0);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1) << "the selected item moved down";
    // This removes "None", the selected item, leaving First, Bezel. That is why titles[1] below is
    // "Bezel".
    popUp->removeItemAtIndex(1);
    EXPECT_EQ(popUp->indexOfSelectedItem(), 0) << "the removed selection falls back to the first item";
    auto titles = popUp->itemTitles();
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(appkittest::utf8(titles[1].get()), "Bezel");
    popUp->removeAllItems();
    EXPECT_EQ(popUp->indexOfSelectedItem(), -1);
    EXPECT_EQ(popUp->titleOfSelectedItem(), nullptr);
}

// The widget's id matches the owner's outlet and the handler matches its action name. The action
// later reports tag 5, so the tag is expected to come from the "tag=5" name.
const char* const kPopUpWindow = R"(<interface>
  <object class="GtkWindow" id="window">
    <property name="default-width">200</property>
    <property name="default-height">60</property>
    <child>
      <object class="GtkButton" id="mBezelPopup">
        <property name="visible">True</property>
        <property name="name">tag=5</property>
        <signal name="clicked" handler="bezelChosen:"/>
      </object>
    </child>
  </object>
</interface>)";

// The action writes through recorder, so recorder must be set before any click reaches it.
struct Owner : NSNibOwner {
    NSPopUpButton* mBezelPopup = nullptr;
    NSWindow* window = nullptr;
    MenuRecorder* recorder = nullptr;
    Owner() {
        outlet("mBezelPopup", &mBezelPopup);
        outlet("window", &window);
        action("bezelChosen:", [this](NSObject* sender) {
            recorder->events.push_back("action tag " + std::to_string(sender->tag()));
        });
    }
};

// This test needs a window manager, unlike the others, because the menu must open on a mapped
// window and take real key input.
TEST(PopUpButton, MenuIsRebuiltBeforeEveryOpeningAndTheChoiceIsShown) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::openbox);
    appkittest::XServerView server;
    MenuRecorder recorder;
    recorder.display = server.display();
    Owner owner;
    owner.recorder = &recorder;
    NSRef<NSNib> nib = NSNib::createWithString(kPopUpWindow);
    ASSERT_TRUE(nib->instantiateWithOwner(&owner));
    ASSERT_NE(owner.mBezelPopup, nullptr);
    // The delegate can be attached only after instantiation has filled the outlet.
    owner.mBezelPopup->menu()->setDelegate(&recorder);
    owner.window->makeKeyAndOrderFront();
    // The test waits for mapping, since clicking before the button is on screen would give the
    // menu nowhere to open.
    ASSERT_TRUE(
        appkittest::runUntil([&] { return gtk_widget_get_mapped(owner.mBezelPopup->nativeWidget()); }));

    // Three presses of Down then Return are expected to land on "Reveal", the third item of the
    // rebuilt menu.
    recorder.keys = {XK_Down, XK_Down, XK_Down, XK_Return};
    // This goes through the native GTK signal rather than performClick. Both paths must rebuild
    // the menu before it opens, and the checks right after expect the choice already made by the
    // time the call returns.
    gtk_button_clicked(GTK_BUTTON(owner.mBezelPopup->nativeWidget()));
    EXPECT_EQ(recorder.rebuilds, 1);
    EXPECT_EQ(appkittest::utf8(owner.mBezelPopup->titleOfSelectedItem()), "Reveal");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(owner.mBezelPopup->nativeWidget())), "Reveal");

    // Escape closes the menu without a choice, so the second opening adds only the rebuild and the
    // open events, with no item or action.
    recorder.keys = {XK_Escape};
    owner.mBezelPopup->performClick();
    EXPECT_EQ(recorder.rebuilds, 2);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"needsUpdate", "willOpen", "item Reveal",
                                                         "action tag 5", "needsUpdate", "willOpen"}));
    owner.window->orderOut();
}

} // namespace
