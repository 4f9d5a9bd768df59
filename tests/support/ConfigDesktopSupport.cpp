// ConfigDesktopSupport.cpp - window lookup by title, window pictures written as PNG with zlib, and waiting
// while serving the main loop.
#include "ConfigDesktopSupport.h"

#include <CoreFoundation/CFRunLoop.h>

#include <X11/Xutil.h>
#include <glib.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <vector>

namespace configdesktop {

namespace {

// Windows of other programs come and go while the tree is walked: a vanished one is skipped.
int ignoreXError(Display*, XErrorEvent*) {
    // Returning 0 makes Xlib treat the error as handled, so the failing request only makes its
    // call report failure instead of ending the process.
    return 0;
}

// Only IsViewable counts: a mapped window with an unmapped ancestor reports IsUnviewable and is
// passed over.
bool isViewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// The search is depth-first, and a window's own name is checked before its children. A frame
// carrying the same title as the client inside it is therefore returned first.
Window search(Display* display, Window window, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        bool match = title == name;
        XFree(name);
        // A matching name on a window that is not viewable does not end the search; its children
        // are still walked.
        if (match && isViewable(display, window))
            return window;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // A window that vanished during the walk fails here and ends only this branch, as not found.
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    // The loop stops at the first hit, so among several matches the first one met depth-first
    // wins.
    for (unsigned index = 0; index < count && !found; ++index)
        found = search(display, children[index], title);
    if (children)
        XFree(children);
    return found;
}

// The window's pixels as 8-bit RGB rows; empty when it cannot be read.
std::vector<uint8_t> readPixels(Display* display, Window window, int& width, int& height) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return {};
    width = attributes.width;
    height = attributes.height;
    // A window partly off screen cannot be read: that is a failure here, not the end of the program.
    XSync(display, False);
    auto previous = XSetErrorHandler(ignoreXError);
    XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!image)
        return {};
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            // Each channel is masked and then shifted down by the mask's trailing zero bits. For
            // example, with red_mask 0xff0000, pixel 0x12ab34 gives 0x120000 >> 16 = 0x12.
            rgb.push_back(uint8_t((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask)));
            rgb.push_back(uint8_t((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask)));
            rgb.push_back(uint8_t((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask)));
        }
    XDestroyImage(image);
    return rgb;
}

// Writes the most significant byte first: 640 (0x280) becomes 00 00 02 80.
void putBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((value >> shift) & 0xff));
}

// A chunk is the length of the data alone, then the type and the data, then a CRC computed over
// the type and data only, with crc32 seeded with 0.
void putChunk(std::string& out, const char* type, const std::string& data) {
    putBigEndian(out, uint32_t(data.size()));
    std::string typed = std::string(type, 4) + data;
    out += typed;
    putBigEndian(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

} // namespace

Window findWindowNamed(Display* display, const std::string& title) {
    XSync(display, False);
    auto previous = XSetErrorHandler(ignoreXError);
    Window found = search(display, DefaultRootWindow(display), title);
    XSync(display, False);
    XSetErrorHandler(previous);
    return found;
}

bool saveWindowPicture(Display* display, Window window, const std::filesystem::path& file) {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb = readPixels(display, window, width, height);
    if (rgb.empty())
        return false;
    std::string raw;
    for (int y = 0; y < height; ++y) {
        // Each row is one filter byte followed by width × 3 colour bytes. A window 2 pixels wide
        // and 1 high gives raw of 1 + 6 = 7 bytes.
        raw.push_back('\0'); // no filter
        raw.append(reinterpret_cast<const char*>(&rgb[size_t(y) * size_t(width) * 3]), size_t(width) * 3);
    }
    // compressBound is the most compress2 can need. compress2 writes the real size back into
    // packedSize, which then trims the buffer; level 9 asks for the smallest output.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::string header;
    putBigEndian(header, uint32_t(width));
    putBigEndian(header, uint32_t(height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, deflate, no filter, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", "");
    // This call has no error_code argument, so a folder that cannot be made throws rather than
    // returning false.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << png;
    return static_cast<bool>(out);
}

// An unreadable window yields no pixels and so counts 0, the same as a window with no red.
size_t countRedPixels(Display* display, Window window) {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb = readPixels(display, window, width, height);
    size_t count = 0;
    // The test index + 2 < size keeps all three channels of each pixel in range.
    for (size_t index = 0; index + 2 < rgb.size(); index += 3)
        if (rgb[index] > 180 && rgb[index + 1] < 80 && rgb[index + 2] < 80)
            ++count;
    return count;
}

void shareSystemMimeDatabase(const std::filesystem::path& dataHome) {
    std::error_code error;
    // Every filesystem error goes into error and is dropped. An entry already at dataHome/mime is
    // left as it is.
    if (!std::filesystem::exists("/usr/share/mime", error))
        return;
    std::filesystem::create_directories(dataHome, error);
    std::filesystem::create_directory_symlink("/usr/share/mime", dataHome / "mime", error);
}

std::filesystem::path artefactFolder() {
    return KEYVANE_TEST_ARTEFACTS;
}

bool serveUntil(const std::function<bool()>& condition) {
    // The condition is checked before each turn, so one already true returns at once without
    // running the loop. The deadline is checked only between turns.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // One turn runs the default mode for at most 20 ms and returns as soon as one source has
        // been handled.
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.02, true);
    }
    return true;
}

void serveQueuedWork() {
    // Bounded: a source that re-arms itself at once would otherwise keep the loop busy for good.
    for (int turn = 0; turn < 1000 && g_main_context_pending(nullptr); ++turn)
        g_main_context_iteration(nullptr, FALSE);
}

} // namespace configdesktop
