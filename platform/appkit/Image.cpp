// Image.cpp - NSImage decoded by GdkPixbuf, and NSImageView drawing it with cairo.
#include <AppKit/NSImage.h>
#include <AppKit/NSImageView.h>

#include <CoreFoundation/CFString.h>

#include <AppKit/NSBundle.h>

#include "appkit/ImageData.h"
#include "appkit/StringConversion.h"
#include "appkit/Toolkit.h"
#include "appkit/ViewPeer.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <cstring>

#include <algorithm>
#include <map>
#include <string>

namespace appkit {
// Releases the one pixbuf reference the struct holds.
ImageData::~ImageData() {
    if (pixbuf)
        g_object_unref(pixbuf);
}
} // namespace appkit

namespace {

// gdk-pixbuf picks its loader through the shared MIME database, which is not found when
// XDG_DATA_DIRS leaves out /usr/share. Then the loader is chosen by the file's own signature.
GdkPixbuf* loadByContents(const char* path) {
    gchar* contents = nullptr;
    gsize length = 0;
    // The whole file is read into memory. A read failure gives null, as does a signature that
    // matches none of the four types below.
    if (!g_file_get_contents(path, &contents, &length, nullptr))
        return nullptr;
    auto startsWith = [&](const char* magic, gsize size) {
        return length >= size && memcmp(contents, magic, size) == 0;
    };
    const char* type = nullptr;
    if (startsWith("\x89PNG\r\n\x1a\n", 8))
        type = "png";
    else if (startsWith("\xff\xd8\xff", 3))
        type = "jpeg";
    else if (startsWith("II*\0", 4) || startsWith("MM\0*", 4))
        type = "tiff";
    else if (startsWith("GIF8", 4))
        type = "gif";
    GdkPixbuf* pixbuf = nullptr;
    if (type) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
        if (loader) {
            bool written =
                gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(contents), length, nullptr);
            // Closing finishes the decoding; the loader is closed even when the write failed, so
            // it is finished before it is released.
            bool closed = gdk_pixbuf_loader_close(loader, nullptr);
            if (written && closed) {
                // The pixbuf belongs to the loader, so a reference of our own is taken before the
                // loader is unreferenced.
                pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
                if (pixbuf)
                    g_object_ref(pixbuf);
            }
            g_object_unref(loader);
        }
    }
    g_free(contents);
    return pixbuf;
}

} // namespace

NSRef<NSImage> NSImage::createWithContentsOfFile(CFStringRef path) {
    if (!path)
        return nullptr;
    char buffer[4096];
    // The path, with its terminator, must fit in 4096 bytes in the file system's encoding, or no
    // image is made.
    if (!CFStringGetFileSystemRepresentation(path, buffer, sizeof buffer))
        return nullptr;
    GError* error = nullptr;
    // The error is cleared unread: only whether a pixbuf came back matters. On failure the file is
    // tried again by its signature.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(buffer, &error);
    g_clear_error(&error);
    if (!pixbuf)
        pixbuf = loadByContents(buffer);
    if (!pixbuf)
        return nullptr;
    auto data = std::make_unique<appkit::ImageData>();
    data->pixbuf = pixbuf;
    return adoptNS(new NSImage(std::move(data)));
}

NSImage::NSImage(std::unique_ptr<appkit::ImageData> data) : m_data(std::move(data)) {}
NSImage::~NSImage() = default;

// Gives the decoded image's pixel width and height. m_data must hold a pixbuf, as it does for
// every image createWithContentsOfFile makes.
NSSize NSImage::size() const {
    return NSMakeSize(gdk_pixbuf_get_width(m_data->pixbuf), gdk_pixbuf_get_height(m_data->pixbuf));
}

// Loaded images are cached by name for the life of the process, and the returned pointer is owned
// by the cache. A failed lookup is not cached, so it is tried again on the next call.
// NSApplicationIcon is looked up under the bundle's CFBundleIconFile entry.
NSImage* NSImage::imageNamed(CFStringRef name) {
    static auto* found = new std::map<std::string, NSRef<NSImage>>; // lives as long as the process
    std::string key = appkit::utf8(name);
    if (key.empty())
        return nullptr;
    auto cached = found->find(key);
    if (cached != found->end())
        return cached->second.get();
    NSBundle* bundle = NSBundle::mainBundle();
    if (!bundle)
        return nullptr;
    CFRetainPtr<CFStringRef> resource = name;
    if (key == "NSApplicationIcon") {
        CFTypeRef iconFile = bundle->objectForInfoDictionaryKey(CFSTR("CFBundleIconFile"));
        if (!iconFile || CFGetTypeID(iconFile) != CFStringGetTypeID())
            return nullptr;
        resource = static_cast<CFStringRef>(iconFile);
    }
    // The name is first tried as given, in case it carries its extension, then with each extension
    // in turn. The first resource found is used.
    CFRetainPtr<CFStringRef> path = bundle->pathForResource(resource.get(), nullptr);
    for (const char* extension : {"png", "tiff", "tif", "icns", "jpg", "gif", "svg"}) {
        if (path)
            break;
        path = bundle->pathForResource(resource.get(), appkit::cfString(extension).get());
    }
    NSRef<NSImage> image = path ? createWithContentsOfFile(path.get()) : nullptr;
    if (!image)
        return nullptr;
    (*found)[key] = image;
    return image.get();
}

NSRef<NSImageView> NSImageView::create(NSRect frame) {
    return adoptNS(new NSImageView(frame));
}

NSImageView::NSImageView(GtkWidget* existing) : NSView(existing) {}

NSImageView::NSImageView(NSRect frame) : NSView(frame) {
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

void NSImageView::setImage(NSImage* image) {
    m_image = image;
    // A view wrapping an existing GtkImage shows the pixbuf through GTK itself; other views paint
    // m_image in the draw callback.
    if (GtkWidget* widget = peer().widget; peer().wrapped && widget && GTK_IS_IMAGE(widget)) {
        if (image)
            gtk_image_set_from_pixbuf(GTK_IMAGE(widget), image->data().pixbuf);
        else
            gtk_image_clear(GTK_IMAGE(widget));
    }
    setNeedsDisplay(true);
}
