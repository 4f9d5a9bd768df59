// NSButton.h - push buttons and check boxes (GtkButton, GtkCheckButton): title, state, key equivalent,
// action.
#pragma once

#include <AppKit/NSControl.h>
#include <AppKit/NSMenuItem.h>

#include <CoreFoundation/CFRetainPtr.h>

enum NSButtonType : NSUInteger {
    NSMomentaryLightButton = 0,
    NSPushOnPushOffButton = 1,
    NSToggleButton = 2,
    NSSwitchButton = 3, // a check box
    NSRadioButton = 4,
    NSMomentaryChangeButton = 5,
    NSOnOffButton = 6,
    NSMomentaryPushInButton = 7
};

class NSButton : public NSControl {
  public:
    // A push button (NSMomentaryPushInButton) with the title "Button".
    static NSRef<NSButton> create(NSRect frame);
    // A check box with the given title.
    static NSRef<NSButton> checkboxWithTitle(CFStringRef title, NSAction action);
    static NSRef<NSButton> buttonWithTitle(CFStringRef title, NSAction action);

    // Switching between a push button and a check box or radio button replaces the widget.
    void setButtonType(NSButtonType type);
    NSButtonType buttonType() const { return m_type; }

    // A copy is kept; null stands for the empty string.
    void setTitle(CFStringRef title);
    CFStringRef title() const { return m_title.get(); }

    // NSOnState or NSOffState (NSMixedState shows as inconsistent); a push button keeps NSOffState.
    // Setting the state sends no action.
    void setState(NSInteger state);
    NSInteger state() const;

    // "\r" makes the button the window's default button (Return presses it); "\e" the cancel one.
    void setKeyEquivalent(CFStringRef keyEquivalent);
    CFStringRef keyEquivalent() const { return m_keyEquivalent.get(); }

    void setEnabled(bool enabled) override;

    // As a click by the user: a check box toggles its state, then the action is sent (nothing happens
    // when the button is disabled).
    void performClick();

  private:
    friend class NSNib;
    NSButton(NSRect frame, NSButtonType type);
    explicit NSButton(GtkWidget* existing);
    ~NSButton() override;
    void connectWidget();

    NSButtonType m_type = NSMomentaryPushInButton;
    CFRetainPtr<CFStringRef> m_title;
    CFRetainPtr<CFStringRef> m_keyEquivalent;
    NSInteger m_state = NSOffState; // the model's state without a display
    GtkWidget* m_button = nullptr;  // the GtkButton: in the view's layout, or the wrapped widget itself
};
