// BezelWindow.h - the bezel: a picture with a command's name across it, in the lower middle of the main
// screen, fading after a second.
#pragma once

#include <AppKit/NSGeometry.h>
#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFString.h>

// Shows the picture `imageName`.png of the `subfolder` of a bundle's resources with `text` across it,
// above every other window, without activating the application, and fades it one second later. The
// bundle is the auxiliary application `auxiliaryAppName` of the main bundle when given and found,
// otherwise the main bundle. A missing text or picture name, or no such picture, shows nothing.
// Each call makes its own window and timer.
void ShowBezelWindow(CFStringRef text, CFStringRef auxiliaryAppName, CFStringRef imageName,
                     CFStringRef subfolder);
// The bezel's timer callback: fades the window (info) out and gives up the bezel's reference to it.
void BezelWindowAutoCloseCallBack(CFRunLoopTimerRef timer, void* info);

// Where a bezel of that picture size goes: centred horizontally on the visible frame, its centre one
// third of the visible height above the frame's lower edge.
NSPoint BezelWindowOrigin(NSRect visibleFrame, NSSize pictureSize);
// Where a text field of that size goes to be centred on the picture.
NSPoint BezelTextOrigin(NSSize pictureSize, NSSize fieldSize);
