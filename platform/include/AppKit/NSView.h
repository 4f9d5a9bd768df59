// NSView.h - a rectangle in a window's view tree; frames are in the superview's coordinates, origin lower
// left.
#pragma once

#include <AppKit/NSGeometry.h>
#include <AppKit/NSObject.h>

#include <memory>
#include <vector>

class NSWindow;
typedef struct _GtkWidget GtkWidget;
namespace appkit {
struct ViewPeer;
}

class NSView : public NSObject {
  public:
    static NSRef<NSView> create(NSRect frame);

    NSRect frame() const;
    // Moves and resizes the view; its subviews keep their distance from its lower edge.
    void setFrame(NSRect frame);
    void setFrameOrigin(NSPoint origin);
    void setFrameSize(NSSize size);
    // (0, 0, width, height).
    NSRect bounds() const;

    // Retains the view and draws it above the earlier subviews; a view that has another superview
    // leaves it first. Adding a view to itself or to one of its own subviews is ignored.
    void addSubview(NSView* view);
    // Releases the superview's reference.
    void removeFromSuperview();
    NSView* superview() const;
    std::vector<NSView*> subviews() const;
    NSWindow* window() const;

    void setHidden(bool hidden);
    bool isHidden() const;
    void setNeedsDisplay(bool needsDisplay);

    // The rectangle (in this view's coordinates) in screen coordinates, through the window's frame.
    NSRect convertRectToScreen(NSRect rect) const;

    // The toolkit's widget behind the view (a GtkLayout, or the interface file's widget); null without
    // a display. For code that must reach GTK itself.
    GtkWidget* nativeWidget() const;

    appkit::ViewPeer& peer() const { return *m_peer; }

  protected:
    explicit NSView(NSRect frame);
    // Wraps a widget made elsewhere (by an interface file), taking a reference of its own; the frame is
    // the widget's allocation. Such a view places subviews only when the widget is a GtkLayout.
    explicit NSView(GtkWidget* existing);
    ~NSView() override;

  private:
    friend class NSWindow;
    friend class NSNib;
    void setWindow(NSWindow* window);

    std::unique_ptr<appkit::ViewPeer> m_peer;
    NSRect m_frame;
    NSView* m_superview = nullptr;
    NSWindow* m_window = nullptr;
    std::vector<NSRef<NSView>> m_subviews;
    bool m_hidden = false;
};
