// NSWorkspace.h - handing files to the desktop's applications (GIO's default handlers).
#pragma once

#include <AppKit/NSObject.h>

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFURL.h>

class NSWorkspace : public NSObject {
  public:
    // Lives as long as the process.
    static NSWorkspace* sharedWorkspace();

    // Opens the file (or folder) with the desktop's default application for its type; false when it does
    // not exist or no application handles it. Returns once the application was started, not finished.
    bool openFile(CFStringRef path);
    // With the named application: a desktop file ID ("org.gnome.gedit.desktop"), an application's name
    // as the desktop shows it, or a program name or path run with the file as argument. A null
    // application is openFile.
    bool openFile(CFStringRef path, CFStringRef application);
    bool openURL(CFURLRef url);
    // Shows the file in the desktop's file manager (its folder with the file selected when it can).
    bool selectFile(CFStringRef path, CFStringRef inFileViewerRootedAtPath);

  private:
    NSWorkspace() = default;
    ~NSWorkspace() override = default;
};
