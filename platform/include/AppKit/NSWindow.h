// NSWindow.h - a top-level window on the desktop, placed by its frame in screen coordinates (origin lower
// left).
#pragma once

#include <AppKit/NSColor.h>
#include <AppKit/NSGeometry.h>
#include <AppKit/NSObject.h>
#include <AppKit/NSWindowLevel.h>

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <memory>

class NSEvent;
class NSView;
class NSWindow;
typedef struct _GtkWidget GtkWidget;
namespace appkit {
struct WindowPeer;
}

// What a window tells its delegate; every method does nothing (or allows) unless overridden.
class NSWindowDelegate {
  public:
    virtual ~NSWindowDelegate() = default;
    // The window got the keyboard focus (it became the key window).
    virtual void windowDidBecomeKey(NSWindow*) {}
    virtual void windowDidResignKey(NSWindow*) {}
    // The user clicked the close box; false keeps the window open.
    virtual bool windowShouldClose(NSWindow*) { return true; }
    virtual void windowWillClose(NSWindow*) {}
};

typedef NSUInteger NSWindowStyleMask;
enum : NSWindowStyleMask {
    NSBorderlessWindowMask = 0,
    NSTitledWindowMask = 1 << 0,
    NSClosableWindowMask = 1 << 1,
    NSMiniaturizableWindowMask = 1 << 2,
    NSResizableWindowMask = 1 << 3,
};

typedef NSUInteger NSBackingStoreType;
enum : NSBackingStoreType {
    NSBackingStoreRetained = 0,
    NSBackingStoreNonretained = 1,
    NSBackingStoreBuffered = 2
};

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
    // A copy of the title (empty when none was set).
    CFRetainPtr<CFStringRef> title() const;

    // Not retained.
    void setDelegate(NSWindowDelegate* delegate) { m_delegate = delegate; }
    NSWindowDelegate* delegate() const { return m_delegate; }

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
    // Tells the delegate (windowWillClose) and orders the window out.
    void close();
    bool isVisible() const { return m_visible; }
    // Whether the window has the keyboard focus.
    bool isKeyWindow() const;
    // Places the window in the middle of the main screen, a little above the centre.
    void center();

    // The sheet shown on this window (NSApplication::beginSheet), not retained; null when none.
    NSWindow* attachedSheet() const { return m_attachedSheet; }
    // The window this one is a sheet of, not retained; null when it is not a sheet.
    NSWindow* sheetParent() const { return m_sheetParent; }
    bool isSheet() const { return m_sheetParent != nullptr; }

    // The key presses of the window come here before its widgets see them. The default keyDown,
    // keyUp and flagsChanged pass the event on to the focused widget (typing, Tab, Return on a
    // button...); an override that does not call them takes the key for itself. For a key pressed with
    // Command or Control, performKeyEquivalent is asked first; true means handled and keyDown is not
    // sent. flagsChanged comes when a modifier key goes down or up, with the flags after the change.
    virtual void keyDown(NSEvent* event);
    virtual void keyUp(NSEvent* event);
    virtual void flagsChanged(NSEvent* event);
    virtual bool performKeyEquivalent(NSEvent* event);
    // Sends a key event through the same path as one from the keyboard (performKeyEquivalent for
    // Command/Control keys, then keyDown; keyUp; flagsChanged); true when the window kept it.
    bool sendEvent(NSEvent* event);

    // The window system's identifier of the window (an X window ID), 0 while the window has never
    // been on screen.
    unsigned long windowNumber() const;

    // The GtkWindow behind the window; null without a display.
    GtkWidget* nativeWindow() const;

    appkit::WindowPeer& peer() const { return *m_peer; }

  protected:
    // For subclasses; create() is the way for everybody else.
    NSWindow(NSRect contentRect, NSWindowStyleMask styleMask);
    ~NSWindow() override;

  private:
    friend class NSNib;
    friend class NSApplication;
    // Takes over a GtkWindow made by an interface file: its size becomes the frame, its child the
    // content view; the window made by the constructor is destroyed.
    void adoptNativeWindow(GtkWidget* window);
    void connectNativeWindow();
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
    NSWindowDelegate* m_delegate = nullptr;
    NSWindow* m_attachedSheet = nullptr;
    NSWindow* m_sheetParent = nullptr;
    bool m_fromInterfaceFile = false; // an adopted window keeps its own layout and size
    bool m_placedByProgram = false;   // setFrame was called: an adopted window is then moved too
    bool m_keyEventPassedOn = false;  // set by the default key handlers
};
