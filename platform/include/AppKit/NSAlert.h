// NSAlert.h - a message with an explanation and up to three buttons (GtkMessageDialog), run modal.
#pragma once

#include <AppKit/NSApplication.h>
#include <AppKit/NSObject.h>

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <vector>

enum NSAlertStyle : NSUInteger {
    NSWarningAlertStyle = 0,
    NSInformationalAlertStyle = 1,
    NSCriticalAlertStyle = 2
};

class NSAlert : public NSObject {
  public:
    static NSRef<NSAlert> create();

    void setMessageText(CFStringRef text);
    CFStringRef messageText() const { return m_messageText.get(); }
    void setInformativeText(CFStringRef text);
    CFStringRef informativeText() const { return m_informativeText.get(); }
    void setAlertStyle(NSAlertStyle style) { m_style = style; }
    NSAlertStyle alertStyle() const { return m_style; }
    // The first button added is the default one (Return), answering NSAlertFirstButtonReturn; the
    // next ones NSAlertSecondButtonReturn and so on. Without buttons the alert has an "OK" button.
    void addButtonWithTitle(CFStringRef title);
    const std::vector<CFRetainPtr<CFStringRef>>& buttonTitles() const { return m_buttonTitles; }

    // Shows the alert modal for the application and answers the button pressed (closing the alert
    // answers the last button, as Escape does for a Cancel button); NSAlertFirstButtonReturn without a
    // display.
    NSModalResponse runModal();
    // For tests: runModal answers at once with this code (0 turns it off).
    static void setAutomaticAnswerForTesting(NSModalResponse answer);

  private:
    NSAlert() = default;
    ~NSAlert() override = default;

    CFRetainPtr<CFStringRef> m_messageText;
    CFRetainPtr<CFStringRef> m_informativeText;
    std::vector<CFRetainPtr<CFStringRef>> m_buttonTitles;
    NSAlertStyle m_style = NSWarningAlertStyle;
};
