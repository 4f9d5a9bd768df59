// WindowTests.cpp - windows land where their lower-left frames say, fade out to unmapped, and images load.
#include "AppKitTestSupport.h"
#include "XvfbDisplay.h"

#include <CoreFoundation/CFString.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

using testsupport::XvfbDisplay;

namespace {

// One parameter row: a name used as the test's suffix, a frame in lower-left screen coordinates,
// and the window level to show it at.
struct Placement {
    const char* name;
    NSRect frame;
    NSWindowLevel level;
};

// gtest prints a parameter with this overload in its messages; printing only the name keeps the
// output short.
void PrintTo(const Placement& placement, std::ostream* out) {
    *out << placement.name;
}

class WindowOnDisplay : public ::testing::TestWithParam<Placement> {};

TEST_P(WindowOnDisplay, MapsAtTheFlippedPosition) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::openbox);
    appkittest::XServerView server;
    ASSERT_TRUE(server.display());
    Placement placement = GetParam();

    NSRef<NSWindow> window =
        NSWindow::create(placement.frame, NSBorderlessWindowMask, NSBackingStoreBuffered, true);
    window->setLevel(placement.level);
    window->setOpaque(false);
    window->setBackgroundColor(NSColor::clearColor());
    window->orderFrontRegardless();
    EXPECT_TRUE(window->isVisible());

    // X measures y from the top, so the expected top edge is the screen height minus the frame's
    // top in lower-left coordinates. For example, on a 1024-high screen the Normal row gives 1024
    // - (200 + 80) = 744.
    int expectedX = int(placement.frame.origin.x);
    int expectedY = server.screenHeight() - int(placement.frame.origin.y + placement.frame.size.height);
    int x = -1, y = -1, width = 0, height = 0;
    // Mapping and placement pass through the window manager asynchronously, so the geometry is
    // polled until it matches. x and y keep the last values read, for the failure message.
    bool placed = appkittest::runUntil([&] {
        unsigned long id = window->windowNumber();
        return server.isViewable(id) && server.rootGeometry(id, x, y, width, height) && x == expectedX &&
               y == expectedY;
    });
    EXPECT_TRUE(placed) << "at " << x << "," << y << " instead of " << expectedX << "," << expectedY;
    EXPECT_EQ(width, int(placement.frame.size.width));
    EXPECT_EQ(height, int(placement.frame.size.height));

    // Moving a shown window moves the X window.
    window->setFrameOrigin(NSMakePoint(placement.frame.origin.x + 30, placement.frame.origin.y + 40));
    // Moving the origin 40 up in lower-left coordinates moves the X window 40 down from the top. x
    // moves +30 in both systems.
    EXPECT_TRUE(appkittest::runUntil([&] {
        return server.rootGeometry(window->windowNumber(), x, y, width, height) && x == expectedX + 30 &&
               y == expectedY - 40;
    })) << "moved to "
        << x << "," << y;

    // isVisible turns false at once. The X window's unmapping follows later, hence the poll after
    // it.
    window->orderOut();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(appkittest::runUntil([&] { return !server.isViewable(window->windowNumber()); }));
}

// Four rows: an ordinary window, one at the screen origin, an overlay-level bezel and a tiny
// pop-up-level window high on the screen. The lambda names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Frames, WindowOnDisplay,
    ::testing::Values(Placement{"Normal", NSMakeRect(100, 200, 120, 80), NSNormalWindowLevel},
                      Placement{"StatusAtOrigin", NSMakeRect(0, 0, 64, 32), NSStatusWindowLevel},
                      Placement{"OverlayBezel", NSMakeRect(540, 216, 200, 100),
                                CGWindowLevelForKey(kCGOverlayWindowLevelKey)},
                      Placement{"PopUpMenuNearTop", NSMakeRect(10, 900, 4, 4),
                                CGWindowLevelForKey(kCGPopUpMenuWindowLevelKey)}),
    [](const ::testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

TEST(WindowOnDisplay, ScreenFramesAreInLowerLeftCoordinates) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    NSRef<NSScreen> screen = NSScreen::mainScreen();
    ASSERT_TRUE(screen);
    // The lower-left frame matches the 1280 by 1024 display.
    EXPECT_TRUE(NSEqualRects(screen->frame(), NSMakeRect(0, 0, 1280, 1024)));
    // Without panels the work area is the whole screen.
    EXPECT_TRUE(NSEqualRects(screen->visibleFrame(), NSMakeRect(0, 0, 1280, 1024)));

    appkittest::XServerView server;
    // The pointer is warped to 300,24 in X's top-left coordinates. XSync waits until the server
    // has applied the warp, so AppKit reads the new position.
    XWarpPointer(server.display(), None, DefaultRootWindow(server.display()), 0, 0, 0, 0, 300, 24);
    XSync(server.display(), False);
    // mouseLocation flips y into lower-left coordinates: 1024 - 24 = 1000.
    NSPoint pointer = NSEvent::mouseLocation();
    EXPECT_EQ(pointer.x, 300);
    EXPECT_EQ(pointer.y, 1024 - 24);
}

TEST(WindowOnDisplay, FadeOutEndsWithTheWindowOrderedOut) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::openbox);
    appkittest::XServerView server;
    NSRef<NSWindow> window =
        NSWindow::create(NSMakeRect(300, 300, 50, 50), NSBorderlessWindowMask, NSBackingStoreBuffered, true);
    window->setLevel(NSStatusWindowLevel);
    window->orderFrontRegardless();
    // The fade must start from a window that is actually mapped, not just ordered front.
    ASSERT_TRUE(appkittest::runUntil([&] { return server.isViewable(window->windowNumber()); }));

    NSRef<NSViewAnimation> fade = NSViewAnimation::create({{window, nullptr, NSViewAnimationFadeOutEffect}});
    fade->setDuration(0.2);
    // Nonblocking, so startAnimation returns at once and the fade advances only as runUntil spins
    // the run loop.
    fade->setAnimationBlockingMode(NSAnimationNonblocking);
    fade->startAnimation();
    EXPECT_TRUE(fade->isAnimating());
    // A plain pointer keeps the animation reachable for the count check after the test's reference
    // is dropped.
    NSViewAnimation* running = fade.get();
    fade = nullptr; // the running animation keeps itself (and the window) alive
    // The count of 1 is the hold the running animation keeps on itself.
    EXPECT_EQ(running->retainCount(), 1);

    // At the end of the fade the window is ordered out first. The X window is unmapped afterwards,
    // which is why there are two separate polls.
    ASSERT_TRUE(appkittest::runUntil([&] { return !window->isVisible(); }));
    EXPECT_TRUE(appkittest::runUntil([&] { return !server.isViewable(window->windowNumber()); }));
    EXPECT_EQ(window->alphaValue(), 1.0); // ready to be shown again as it was
    EXPECT_EQ(window->retainCount(), 1);  // the animation has let go of it
}

TEST(WindowOnDisplay, StoppedAnimationLeavesTheWindowShown) {
    KEYVANE_REQUIRE_XVFB(XvfbDisplay::WindowManager::none);
    NSRef<NSWindow> window =
        NSWindow::create(NSMakeRect(10, 10, 20, 20), NSBorderlessWindowMask, NSBackingStoreBuffered, true);
    window->orderFrontRegardless();
    NSRef<NSViewAnimation> fade = NSViewAnimation::create({{window, nullptr, NSViewAnimationFadeOutEffect}});
    // A 30-second duration ensures the animation is still running when it is stopped.
    fade->setDuration(30);
    fade->setAnimationBlockingMode(NSAnimationNonblocking);
    fade->startAnimation();
    // Waiting until progress or alpha has moved means the stop interrupts a fade that has really
    // begun.
    ASSERT_TRUE(
        appkittest::runUntil([&] { return fade->currentProgress() > 0 || window->alphaValue() < 1.0; }));
    // Stopping part-way must not order the window out. It also gives back the animation's hold on
    // itself, leaving only the test's reference.
    fade->stopAnimation();
    EXPECT_FALSE(fade->isAnimating());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(fade->retainCount(), 1);
}

TEST(Images, LoadPngFilesAndRefuseOthers) {
    // mkdtemp fills in the XXXXXX in place, so folder holds the real directory path from here on.
    char folder[] = "/tmp/appkit-imageXXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::string png = std::string(folder) + "/dot.png";
    // A 3 x 2 RGBA PNG.
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
        0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x9d,
        0x74, 0x66, 0x1a, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
        0xcf, 0xc0, 0xf0, 0x1f, 0x86, 0x19, 0x90, 0x39, 0x00, 0x9b, 0x7e, 0x0b, 0xf5, 0x72, 0xb0,
        0xb9, 0x3c, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    FILE* file = std::fopen(png.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    // A file named .png that holds text, to check the loader does not trust the extension alone.
    std::string junk = std::string(folder) + "/junk.png";
    file = std::fopen(junk.c_str(), "wb");
    std::fputs("not a picture", file);
    std::fclose(file);

    // Wraps a path as an owned UTF-8 CFString for the image loader.
    auto pathString = [](const std::string& path) {
        return adoptCF(CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8));
    };
    NSRef<NSImage> image = NSImage::createWithContentsOfFile(pathString(png).get());
    ASSERT_TRUE(image);
    EXPECT_TRUE(NSEqualSizes(image->size(), NSMakeSize(3, 2)));
    // The text file, a path that does not exist and a null path each yield no image.
    EXPECT_FALSE(NSImage::createWithContentsOfFile(pathString(junk).get()));
    EXPECT_FALSE(NSImage::createWithContentsOfFile(pathString(std::string(folder) + "/missing.png").get()));
    EXPECT_FALSE(NSImage::createWithContentsOfFile(nullptr));

    // Without the shared MIME database in XDG_DATA_DIRS the picture still loads by its signature.
    const char* savedDirs = getenv("XDG_DATA_DIRS");
    // getenv's pointer can be invalidated once the environment is changed, so the value is copied
    // before setenv.
    std::string saved = savedDirs ? savedDirs : "";
    // The temporary folder holds no MIME database, so type detection cannot come from there.
    setenv("XDG_DATA_DIRS", folder, 1);
    NSRef<NSImage> withoutMimeDatabase = NSImage::createWithContentsOfFile(pathString(png).get());
    EXPECT_TRUE(withoutMimeDatabase && NSEqualSizes(withoutMimeDatabase->size(), NSMakeSize(3, 2)));
    EXPECT_FALSE(NSImage::createWithContentsOfFile(pathString(junk).get()));
    // The variable is put back exactly as found: reset to the old value, or unset if it was
    // absent. Later tests then see the original environment.
    if (savedDirs)
        setenv("XDG_DATA_DIRS", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_DIRS");

    // The view retains the image it shows (count 2). Releasing the view hands that retain back
    // (count 1).
    NSRef<NSImageView> view = NSImageView::create(NSMakeRect(0, 0, 3, 2));
    view->setImage(image.get());
    EXPECT_EQ(image->retainCount(), 2);
    view = nullptr;
    EXPECT_EQ(image->retainCount(), 1);

    // The files go first because rmdir only removes an empty directory.
    unlink(png.c_str());
    unlink(junk.c_str());
    rmdir(folder);
}

} // namespace
