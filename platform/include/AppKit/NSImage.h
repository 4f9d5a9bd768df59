// NSImage.h - a picture read from an image file (PNG and the other formats the system's image loaders read).
#pragma once

#include <AppKit/NSGeometry.h>
#include <AppKit/NSObject.h>

#include <CoreFoundation/CFBase.h>

#include <memory>

namespace appkit {
struct ImageData;
}

class NSImage : public NSObject {
  public:
    // Null when the file is missing, unreadable or not an image.
    static NSRef<NSImage> createWithContentsOfFile(CFStringRef path);
    // An image of the main bundle's Resources by file name ("faster.tiff"; without an extension the
    // usual picture types are tried), kept once found. "NSApplicationIcon" is the application's icon
    // (CFBundleIconFile of Info.plist). Null when there is none.
    static NSImage* imageNamed(CFStringRef name);

    // In points: one pixel is one point.
    NSSize size() const;

    appkit::ImageData& data() const { return *m_data; }

  private:
    explicit NSImage(std::unique_ptr<appkit::ImageData> data);
    ~NSImage() override;
    std::unique_ptr<appkit::ImageData> m_data;
};
