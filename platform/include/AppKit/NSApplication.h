// NSApplication.h - the application object, its delegate and NSApplicationMain, on the toolkit's main loop.
#pragma once

#include <AppKit/NSObject.h>

#include <CoreFoundation/CFString.h>

#include <functional>
#include <memory>
#include <vector>

class NSImage;
class NSWindow;

typedef NSInteger NSModalResponse;
enum : NSModalResponse {
    NSModalResponseOK = 1,
    NSModalResponseCancel = 0,
    NSModalResponseStop = -1000,
    NSModalResponseAbort = -1001,
    NSModalResponseContinue = -1002,
    NSRunStoppedResponse = NSModalResponseStop,
    NSRunAbortedResponse = NSModalResponseAbort,
    NSRunContinuesResponse = NSModalResponseContinue,
    NSOKButton = NSModalResponseOK,
    NSCancelButton = NSModalResponseCancel,
    NSAlertFirstButtonReturn = 1000,
    NSAlertSecondButtonReturn = 1001,
    NSAlertThirdButtonReturn = 1002,
};

// What ends a sheet: the sheet and the code given to endSheet.
using NSSheetDidEndHandler = std::function<void(NSWindow* sheet, NSModalResponse returnCode)>;

enum NSApplicationTerminateReply { NSTerminateCancel = 0, NSTerminateNow = 1, NSTerminateLater = 2 };

// Regular applications appear in the task bar; accessory ones (LSUIElement) have windows but no task-bar
// entry; prohibited ones (LSBackgroundOnly) are meant to show no window of their own.
enum NSApplicationActivationPolicy {
    NSApplicationActivationPolicyRegular = 0,
    NSApplicationActivationPolicyAccessory = 1,
    NSApplicationActivationPolicyProhibited = 2
};

// What the application tells its delegate; every method does nothing unless overridden.
class NSApplicationDelegate {
  public:
    virtual ~NSApplicationDelegate() = default;
    virtual void applicationWillFinishLaunching() {}
    // Sent once, from the main loop, when the loop has started.
    virtual void applicationDidFinishLaunching() {}
    virtual NSApplicationTerminateReply applicationShouldTerminate() { return NSTerminateNow; }
    // The delegate's teardown, sent by terminate() before the main loop ends.
    virtual void applicationWillTerminate() {}
};

class NSPasteboard;

// The object that answers the Services requests of other applications (see AppKit/NSServices.h).
class NSServicesProvider {
  public:
    virtual ~NSServicesProvider() = default;
    // One request for the service entry whose NSMessage is `message`, with a pasteboard holding what
    // the requester sent and the entry's NSUserData (or null). The subclass maps the message names it
    // serves to its methods and returns false for any other (the request then fails). A string stored
    // in *error (one reference, which the platform gives back) is reported to the requester.
    virtual bool performServiceMessage(CFStringRef message, NSPasteboard* pasteboard, CFStringRef userData,
                                       CFStringRef* error) {
        (void)message;
        (void)pasteboard;
        (void)userData;
        (void)error;
        return false;
    }
};

class NSApplication : public NSObject {
  public:
    // Made at first call (which also prepares the toolkit when a display is there); lives until exit.
    static NSApplication* sharedApplication();

    // Not retained: the delegate must outlive its use (NSApplicationMain owns the one it makes).
    void setDelegate(NSApplicationDelegate* delegate) { m_delegate = delegate; }
    NSApplicationDelegate* delegate() const { return m_delegate; }

    // Runs the main loop (GLib's default main context, which the main run loop, the toolkit and the
    // run-loop sources and timers share) until stop() or terminate(). Sends the launching messages
    // on the first run.
    void run();
    bool isRunning() const { return m_running; }
    // Ends run() after the current event.
    void stop();
    // Asks the delegate (applicationShouldTerminate), sends applicationWillTerminate and ends run();
    // NSApplicationMain then returns. A terminate() before run() makes the next run() end at once.
    void terminate();

    void setActivationPolicy(NSApplicationActivationPolicy policy) { m_activationPolicy = policy; }
    NSApplicationActivationPolicy activationPolicy() const { return m_activationPolicy; }

    // Orders out every visible window and remembers them; unhide brings them back.
    void hide();
    void unhide() { unhideWithoutActivation(); }
    // Orders the windows hidden by hide() front again without taking the keyboard focus.
    void unhideWithoutActivation();
    bool isHidden() const { return m_hidden; }

    // Shows the sheet attached to the window (transient for it, modal, centred on it) and returns at
    // once; the sheet keeps the keyboard until endSheet. A window that already has a sheet, or a sheet
    // that is already shown, is refused (false). The sheet and the window are retained while shown.
    bool beginSheet(NSWindow* sheet, NSWindow* modalForWindow, NSSheetDidEndHandler didEnd = {});
    // Ends the sheet's modal session and sends didEnd with the code; the sheet stays on screen until
    // it is ordered out (as AppKit leaves it, usually to the didEnd handler). A window that is not a
    // sheet is ignored.
    void endSheet(NSWindow* sheet, NSModalResponse returnCode = NSModalResponseStop);

    // Shows the window modal for the whole application and runs the main loop until stopModal,
    // stopModalWithCode or abortModal; answers the code. The window is not ordered out afterwards.
    NSModalResponse runModalForWindow(NSWindow* window);
    void stopModal() { stopModalWithCode(NSModalResponseStop); }
    void stopModalWithCode(NSModalResponse returnCode);
    void abortModal() { stopModalWithCode(NSModalResponseAbort); }
    // The window of the innermost runModalForWindow, null when none.
    NSWindow* modalWindow() const;

    // The window that has the keyboard focus, null when none of ours has.
    NSWindow* keyWindow() const;
    // Every window that exists, oldest first (not retained).
    std::vector<NSWindow*> windows() const;

    // The icon of every window of the application (and the default for new ones); retained. Null
    // goes back to the toolkit's default.
    void setApplicationIconImage(NSImage* image);
    NSImage* applicationIconImage() const;

    // Not retained. Once launched, the application serves the NSServices entries of its main bundle's
    // Info.plist and hands their requests to this provider (none set: the requests fail).
    void setServicesProvider(NSServicesProvider* provider) { m_servicesProvider = provider; }
    NSServicesProvider* servicesProvider() const { return m_servicesProvider; }

  private:
    NSApplication() = default;
    ~NSApplication() override = default;

    NSApplicationDelegate* m_delegate = nullptr;
    NSServicesProvider* m_servicesProvider = nullptr;
    NSApplicationActivationPolicy m_activationPolicy = NSApplicationActivationPolicyRegular;
    bool m_running = false;
    bool m_launched = false;
    bool m_stopRequested = false;
    bool m_hidden = false;
    void* m_loop = nullptr;      // the GMainLoop of the innermost run()
    NSRef<NSObject> m_iconImage; // an NSImage
    struct ModalSession;
    std::vector<ModalSession*> m_modalSessions; // innermost last
};

// The shared application once sharedApplication() has made it, else null.
extern NSApplication* NSApp;

// Asks the system to read the Services of the installed applications again (see AppKit/NSServices.h).
void NSUpdateDynamicServices();

// Prepares the toolkit with the program's arguments (a missing display is reported and gives 1),
// makes the shared application, takes the activation policy from the main bundle's Info.plist
// (LSUIElement: accessory, LSBackgroundOnly: prohibited), makes the delegate with the factory before
// launching and runs the application. Returns 0 once terminate() has ended the loop; the delegate is
// destroyed before returning.
int NSApplicationMain(int argc, char** argv,
                      const std::function<std::unique_ptr<NSApplicationDelegate>()>& delegateFactory);
