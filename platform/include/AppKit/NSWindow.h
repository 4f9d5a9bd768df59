// NSWindow.h - a top-level window on the desktop, placed by its frame in screen coordinates (origin lower left).
#pragma once

#include <AppKit/NSColor.h>
#include <AppKit/NSGeometry.h>
#include <AppKit/NSObject.h>
#include <AppKit/NSWindowLevel.h>

#include <CoreFoundation/CFBase.h>

#include <memory>

class NSView;
namespace appkit {
struct WindowPeer;
}

typedef NSUInteger NSWindowStyleMask;
enum : NSWindowStyleMask {
    NSBorderlessWindowMask = 0,
    NSTitledWindowMask = 1 << 0,
    NSClosableWindowMask = 1 << 1,
    NSMiniaturizableWindowMask = 1 << 2,
    NSResizableWindowMask = 1 << 3,
};

typedef NSUInteger NSBackingStoreType;
enum : NSBackingStoreType { NSBackingStoreRetained = 0, NSBackingStoreNonretained = 1, NSBackingStoreBuffered = 2 };

class NSWindow : public NSObject {
public:
    // The content rectangle is the window's frame: decorations, when the style asks for a title, are
    // the window manager's and lie outside it. The window is off screen until ordered front; its
    // content view is an empty view of the content size.
    static NSRef<NSWindow> create(NSRect contentRect, NSWindowStyleMask styleMask, NSBackingStoreType backing,
                                  bool defer);

    NSRect frame() const;
    void setFrame(NSRect frame, bool display);
    void setFrameOrigin(NSPoint origin);
    NSWindowStyleMask styleMask() const { return m_styleMask; }

    // Above kCGNormalWindowLevel a window stays above normal windows; at the pop-up menu level and
    // above it is also marked as a pop-up menu, which window managers neither decorate nor focus.
    void setLevel(NSWindowLevel level);
    NSWindowLevel level() const { return m_level; }

    // 0 (invisible) to 1; values outside are clamped. Needs a compositing manager to show.
    void setAlphaValue(CGFloat alpha);
    CGFloat alphaValue() const { return m_alpha; }
    // A window that is not opaque and has a clear background colour shows the desktop through
    // everything its views do not draw.
    void setOpaque(bool opaque);
    bool isOpaque() const { return m_opaque; }
    void setBackgroundColor(NSColor color);
    NSColor backgroundColor() const { return m_backgroundColor; }
    void setHasShadow(bool hasShadow) { m_hasShadow = hasShadow; }
    bool hasShadow() const { return m_hasShadow; }
    void setHidesOnDeactivate(bool hides) { m_hidesOnDeactivate = hides; }
    bool hidesOnDeactivate() const { return m_hidesOnDeactivate; }
    // Pointer events then go to whatever lies beneath the window.
    void setIgnoresMouseEvents(bool ignores);
    bool ignoresMouseEvents() const { return m_ignoresMouseEvents; }
    void setTitle(CFStringRef title);

    NSView* contentView() const;
    // Retains the view and sizes it to the content rectangle; null leaves an empty content view.
    void setContentView(NSView* view);

    // Shows the window above the others of its level without taking the keyboard focus.
    void orderFrontRegardless();
    void orderFront() { orderFrontRegardless(); }
    // Shows the window and gives it the keyboard focus.
    void makeKeyAndOrderFront();
    // Hides the window; it keeps its frame and views and can be ordered front again.
    void orderOut();
    void close() { orderOut(); }
    bool isVisible() const { return m_visible; }

    // The window system's identifier of the window (an X window ID), 0 while the window has never
    // been on screen.
    unsigned long windowNumber() const;

    appkit::WindowPeer& peer() const { return *m_peer; }

private:
    NSWindow(NSRect contentRect, NSWindowStyleMask styleMask);
    ~NSWindow() override;
    void applyFrame();

    std::unique_ptr<appkit::WindowPeer> m_peer;
    NSRect m_frame;
    NSWindowStyleMask m_styleMask;
    NSWindowLevel m_level = NSNormalWindowLevel;
    CGFloat m_alpha = 1.0;
    bool m_opaque = true;
    NSColor m_backgroundColor = NSColor::windowBackgroundColor();
    bool m_hasShadow = true;
    bool m_hidesOnDeactivate = false;
    bool m_ignoresMouseEvents = false;
    bool m_visible = false;
    NSRef<NSView> m_contentView;
};
