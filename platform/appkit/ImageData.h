// ImageData.h - the decoded pixels behind an NSImage (internal).
#pragma once

typedef struct _GdkPixbuf GdkPixbuf;

namespace appkit {

struct ImageData {
    GdkPixbuf* pixbuf = nullptr; // one reference of ours
    ~ImageData();
};

} // namespace appkit
