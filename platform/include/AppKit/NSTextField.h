// NSTextField.h - a text label or an editable text field: string, font, colour, alignment, and the size its
// text needs.
#pragma once

#include <AppKit/NSColor.h>
#include <AppKit/NSControl.h>
#include <AppKit/NSFont.h>

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFRetainPtr.h>

enum NSTextAlignment : NSUInteger {
    NSLeftTextAlignment = 0,
    NSRightTextAlignment = 1,
    NSCenterTextAlignment = 2,
    NSJustifiedTextAlignment = 3,
    NSNaturalTextAlignment = 4
};

enum NSLineBreakMode : NSUInteger {
    NSLineBreakByWordWrapping = 0,
    NSLineBreakByCharWrapping = 1,
    NSLineBreakByClipping = 2,
    NSLineBreakByTruncatingHead = 3,
    NSLineBreakByTruncatingTail = 4,
    NSLineBreakByTruncatingMiddle = 5
};

// A field made in code is drawn as a label (the editable flag is kept but no editing is offered). One
// from an interface file wraps its widget: a GtkEntry is edited by the user (its action is sent on
// Return), a GtkLabel shows the string.
class NSTextField : public NSControl {
  public:
    static NSRef<NSTextField> create(NSRect frame);
    // A label that neither draws a bezel nor is editable, sized to its text.
    static NSRef<NSTextField> labelWithString(CFStringRef string);

    // Retains a copy of the string; null stands for the empty string.
    void setStringValue(CFStringRef string);
    // What the field shows now, the user's typing included. Borrowed: valid until the next change.
    CFStringRef stringValue() const;
    // The string as a whole number (0 when it does not start with one).
    int intValue() const;
    void setEnabled(bool enabled) override;
    void setFont(NSFont font);
    const NSFont& font() const { return m_font; }
    void setTextColor(NSColor color);
    NSColor textColor() const { return m_textColor; }
    void setAlignment(NSTextAlignment alignment);
    NSTextAlignment alignment() const { return m_alignment; }
    void setLineBreakMode(NSLineBreakMode mode);
    NSLineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    // Whether long text continues on further lines (broken by the line-break mode) or stays on one.
    void setWraps(bool wraps);
    bool wraps() const { return m_wraps; }
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }
    bool isSelectable() const { return m_selectable; }
    void setBezeled(bool bezeled) { m_bezeled = bezeled; }
    bool isBezeled() const { return m_bezeled; }
    void setDrawsBackground(bool draws);
    bool drawsBackground() const { return m_drawsBackground; }
    void setBackgroundColor(NSColor color);
    NSColor backgroundColor() const { return m_backgroundColor; }

    // The size the text needs inside bounds: a wrapping field wraps at the width of bounds (less the
    // 2-point padding on each side) and answers the wrapped height; one that does not wrap answers
    // the width of its longest line. Measured with the field's font, without a display.
    NSSize cellSizeForBounds(NSRect bounds) const;

  private:
    friend class NSNib;
    explicit NSTextField(NSRect frame);
    explicit NSTextField(GtkWidget* existing);
    ~NSTextField() override;

    mutable CFRetainPtr<CFStringRef> m_string; // refreshed from an entry by stringValue()
    NSFont m_font = NSFont::systemFontOfSize(13.0);
    NSColor m_textColor = NSColor::controlTextColor();
    NSTextAlignment m_alignment = NSNaturalTextAlignment;
    NSLineBreakMode m_lineBreakMode = NSLineBreakByClipping;
    bool m_wraps = false;
    bool m_editable = true;
    bool m_selectable = true;
    bool m_bezeled = true;
    bool m_drawsBackground = false;
    NSColor m_backgroundColor = NSColor::whiteColor();
};
