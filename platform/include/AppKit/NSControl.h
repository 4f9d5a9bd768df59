// NSControl.h - the base of the controls: tag, enabled state, and the action sent to a target.
#pragma once

#include <AppKit/NSView.h>

#include <CoreFoundation/CFBase.h>

#include <functional>

class NSControl : public NSView {
  public:
    void setTag(NSInteger tag) { m_tag = tag; }
    NSInteger tag() const override { return m_tag; }

    // A disabled control is greyed out and sends no action.
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    // The action receives the control as sender.
    void setAction(NSAction action) { m_action = std::move(action); }
    // The action as a member function of a target object (AppKit's target/action pair).
    template <typename Target> void setTarget(Target* target, void (Target::*method)(NSObject*)) {
        m_target = target;
        m_action = [target, method](NSObject* sender) { (target->*method)(sender); };
    }
    const void* target() const { return m_target; }
    bool hasAction() const { return static_cast<bool>(m_action); }
    // Calls the action with this control as sender; false (and nothing sent) when there is none or the
    // control is disabled.
    bool sendAction();

  protected:
    explicit NSControl(NSRect frame) : NSView(frame) {}
    explicit NSControl(GtkWidget* existing);
    ~NSControl() override = default;

  private:
    NSAction m_action;
    const void* m_target = nullptr;
    NSInteger m_tag = 0;
    bool m_enabled = true;
};
