// BezelWindow.cpp - laying out the bezel (picture, wrapped label, place on screen) and fading it from a
// common-modes timer.
#include "BezelWindow.h"

#include <AppKit/NSImageView.h>
#include <AppKit/NSScreen.h>
#include <AppKit/NSTextField.h>
#include <AppKit/NSViewAnimation.h>
#include <AppKit/NSWindow.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFURL.h>

namespace {

constexpr CGFloat kBezelFontSize = 26.0;
constexpr CGFloat kTextInset = 10.0;      // the text wraps within the picture's width less twice this
constexpr CGFloat kTextFrameMargin = 6.0; // added to the measured width and height
constexpr CGFloat kCentring = 0.5;
constexpr CGFloat kHeightDivisor = 3.0; // the bezel's centre sits a third of the way up
constexpr CFTimeInterval kFadeDelay = 1.0;

// The bundle whose resources hold the pictures.
CFRetainPtr<CFBundleRef> pictureBundle(CFStringRef auxiliaryAppName) {
    CFBundleRef mainBundle = CFBundleGetMainBundle();
    if (auxiliaryAppName && mainBundle) {
        CFRetainPtr<CFURLRef> auxiliaryURL =
            adoptCF(CFBundleCopyAuxiliaryExecutableURL(mainBundle, auxiliaryAppName));
        if (auxiliaryURL) {
            if (CFRetainPtr<CFBundleRef> auxiliary =
                    adoptCF(CFBundleCreate(kCFAllocatorDefault, auxiliaryURL.get())))
                return auxiliary;
        }
    }
    return retainPtr(mainBundle);
}

} // namespace

NSPoint BezelWindowOrigin(NSRect visibleFrame, NSSize pictureSize) {
    return NSMakePoint(
        visibleFrame.origin.x + kCentring * visibleFrame.size.width - kCentring * pictureSize.width,
        visibleFrame.origin.y + visibleFrame.size.height / kHeightDivisor - kCentring * pictureSize.height);
}

NSPoint BezelTextOrigin(NSSize pictureSize, NSSize fieldSize) {
    return NSMakePoint(kCentring * pictureSize.width - kCentring * fieldSize.width,
                       kCentring * pictureSize.height - kCentring * fieldSize.height);
}

void ShowBezelWindow(CFStringRef text, CFStringRef auxiliaryAppName, CFStringRef imageName,
                     CFStringRef subfolder) {
    if (!text || !imageName)
        return;
    CFRetainPtr<CFBundleRef> bundle = pictureBundle(auxiliaryAppName);
    if (!bundle)
        return;
    CFRetainPtr<CFURLRef> pictureURL =
        adoptCF(CFBundleCopyResourceURL(bundle.get(), imageName, CFSTR("png"), subfolder));
    if (!pictureURL)
        return;
    CFRetainPtr<CFStringRef> picturePath =
        adoptCF(CFURLCopyFileSystemPath(pictureURL.get(), kCFURLPOSIXPathStyle));
    NSRef<NSImage> picture = NSImage::createWithContentsOfFile(picturePath.get());
    if (!picture)
        return;
    NSSize size = picture->size();

    NSRef<NSWindow> window = NSWindow::create(NSMakeRect(0, 0, size.width, size.height),
                                              NSBorderlessWindowMask, NSBackingStoreBuffered, true);
    window->setLevel(CGWindowLevelForKey(kCGOverlayWindowLevelKey));
    window->setHidesOnDeactivate(false);
    window->setOpaque(false);
    window->setBackgroundColor(NSColor::clearColor());

    NSRef<NSImageView> pictureView = NSImageView::create(NSMakeRect(0, 0, size.width, size.height));
    pictureView->setImage(picture.get());
    window->setContentView(pictureView.get());

    NSRef<NSTextField> label = NSTextField::create(NSMakeRect(0, 0, size.width, size.height));
    label->setLineBreakMode(NSLineBreakByWordWrapping);
    label->setWraps(true);
    label->setFont(NSFont::labelFontOfSize(kBezelFontSize));
    label->setTextColor(NSColor::whiteColor());
    label->setAlignment(NSCenterTextAlignment);
    label->setStringValue(text);

    NSSize measured =
        label->cellSizeForBounds(NSMakeRect(kTextInset, 0, size.width - 2 * kTextInset, size.height));
    NSSize fieldSize = NSMakeSize(measured.width + kTextFrameMargin, measured.height + kTextFrameMargin);
    label->setFrame(NSMakeRect(0, 0, fieldSize.width, fieldSize.height));
    label->setEditable(false);
    label->setDrawsBackground(false);
    label->setBezeled(false);
    label->setFrameOrigin(BezelTextOrigin(size, fieldSize));
    pictureView->addSubview(label.get());

    NSRef<NSScreen> screen = NSScreen::mainScreen();
    NSRect visibleFrame = screen ? screen->visibleFrame() : NSZeroRect;
    window->setFrameOrigin(BezelWindowOrigin(visibleFrame, size));
    window->orderFrontRegardless();

    // The timer's info carries the bezel's own reference to the window until the fade starts.
    CFRunLoopTimerContext context = {0, window.get(), nullptr, nullptr, nullptr};
    CFRetainPtr<CFRunLoopTimerRef> timer =
        adoptCF(CFRunLoopTimerCreate(kCFAllocatorDefault, CFAbsoluteTimeGetCurrent() + kFadeDelay, 0, 0, 0,
                                     BezelWindowAutoCloseCallBack, &context));
    if (!timer) {
        window.leakRef(); // stays on screen, unfaded
        return;
    }
    window.leakRef();
    // Common modes: the fade also comes while a menu tracks or a modal loop runs.
    CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer.get(), kCFRunLoopCommonModes);
}

void BezelWindowAutoCloseCallBack(CFRunLoopTimerRef timer, void* info) {
    (void)timer;
    if (!info)
        return;
    auto* window = static_cast<NSWindow*>(info);
    NSViewAnimationDescription fadeOut;
    fadeOut.window = window;
    fadeOut.effect = NSViewAnimationFadeOutEffect;
    NSRef<NSViewAnimation> animation = NSViewAnimation::create({fadeOut});
    animation->setAnimationBlockingMode(NSAnimationNonblocking);
    // The running animation keeps itself and the window alive until the window has faded out.
    animation->startAnimation();
    window->release();
}
