// Image.cpp - NSImage decoded by GdkPixbuf, and NSImageView drawing it with cairo.
#include <AppKit/NSImage.h>
#include <AppKit/NSImageView.h>

#include <CoreFoundation/CFString.h>

#include "ImageData.h"
#include "Toolkit.h"
#include "ViewPeer.h"

#include <gdk/gdk.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <string>

namespace appkit {
ImageData::~ImageData()
{
    if (pixbuf)
        g_object_unref(pixbuf);
}
} // namespace appkit

NSRef<NSImage> NSImage::createWithContentsOfFile(CFStringRef path)
{
    if (!path)
        return nullptr;
    char buffer[4096];
    if (!CFStringGetFileSystemRepresentation(path, buffer, sizeof buffer))
        return nullptr;
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(buffer, &error);
    if (!pixbuf) {
        g_clear_error(&error);
        return nullptr;
    }
    auto data = std::make_unique<appkit::ImageData>();
    data->pixbuf = pixbuf;
    return adoptNS(new NSImage(std::move(data)));
}

NSImage::NSImage(std::unique_ptr<appkit::ImageData> data) : m_data(std::move(data)) {}
NSImage::~NSImage() = default;

NSSize NSImage::size() const
{
    return NSMakeSize(gdk_pixbuf_get_width(m_data->pixbuf), gdk_pixbuf_get_height(m_data->pixbuf));
}

NSRef<NSImageView> NSImageView::create(NSRect frame) { return adoptNS(new NSImageView(frame)); }

NSImageView::NSImageView(NSRect frame) : NSView(frame)
{
    peer().draw = [this](cairo_t* cr, double width, double height) {
        if (!m_image)
            return;
        GdkPixbuf* pixbuf = m_image->data().pixbuf;
        double imageWidth = gdk_pixbuf_get_width(pixbuf);
        double imageHeight = gdk_pixbuf_get_height(pixbuf);
        // Scaled down proportionally when too large, never up; centred.
        double scale = std::min({1.0, width / imageWidth, height / imageHeight});
        cairo_translate(cr, (width - imageWidth * scale) / 2, (height - imageHeight * scale) / 2);
        cairo_scale(cr, scale, scale);
        gdk_cairo_set_source_pixbuf(cr, pixbuf, 0, 0);
        cairo_paint(cr);
    };
}

void NSImageView::setImage(NSImage* image)
{
    m_image = image;
    setNeedsDisplay(true);
}
