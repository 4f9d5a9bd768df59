// NSImageView.h - a view that draws an image, centred and scaled down to fit when it is larger than the view.
#pragma once

#include <AppKit/NSImage.h>
#include <AppKit/NSView.h>

class NSImageView : public NSView {
  public:
    static NSRef<NSImageView> create(NSRect frame);

    // Retains the image; null clears the view.
    void setImage(NSImage* image);
    NSImage* image() const { return m_image.get(); }

  private:
    friend class NSNib;
    explicit NSImageView(NSRect frame);
    explicit NSImageView(GtkWidget* existing); // a GtkImage: the image is shown by it
    ~NSImageView() override = default;
    NSRef<NSImage> m_image;
};
