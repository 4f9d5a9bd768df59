// Application.cpp - NSApplication on a GMainLoop of the default main context, and NSApplicationMain.
#include <AppKit/NSApplication.h>
#include <AppKit/NSWindow.h>

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>

#include "appkit/MenuTrackingControl.h"
#include "appkit/ServicesServer.h"
#include "appkit/Toolkit.h"
#include "appkit/WindowPeer.h"

#include <glib.h>

#include <vector>

// Null until sharedApplication first runs, so code that may run before that checks it, as runModal
// in the alert does.
NSApplication* NSApp = nullptr;

namespace {

// Holds references to the windows that hide ordered out, so they stay alive until
// unhideWithoutActivation brings them back.
std::vector<NSRef<NSWindow>>& windowsHiddenByHide() {
    static auto* windows = new std::vector<NSRef<NSWindow>>; // lives as long as the process
    return *windows;
}

// Runs once, from the first run's loop, after applicationWillFinishLaunching. The delegate
// therefore finishes launching with the main loop already turning.
gboolean finishLaunching(gpointer data) {
    auto* application = static_cast<NSApplication*>(data);
    if (NSApplicationDelegate* delegate = application->delegate())
        delegate->applicationDidFinishLaunching();
    // After the delegate, which is where the services provider is usually set.
    appkit::serveMainBundleServices();
    return G_SOURCE_REMOVE;
}

// Reads an Info.plist entry as a flag. A boolean counts as itself, and a number counts when
// nonzero as an SInt32. A string counts when it reads as a nonzero integer or is YES or true in
// any case, so "1" and "Yes" are true while "no" is false. A missing key or any other type is
// false.
bool infoFlag(CFBundleRef bundle, CFStringRef key) {
    CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundle, key);
    if (!value)
        return false;
    if (CFGetTypeID(value) == CFBooleanGetTypeID())
        return CFBooleanGetValue(static_cast<CFBooleanRef>(value));
    if (CFGetTypeID(value) == CFStringGetTypeID())
        return CFStringGetIntValue(static_cast<CFStringRef>(value)) != 0 ||
               CFStringCompare(static_cast<CFStringRef>(value), CFSTR("YES"), kCFCompareCaseInsensitive) ==
                   kCFCompareEqualTo ||
               CFStringCompare(static_cast<CFStringRef>(value), CFSTR("true"), kCFCompareCaseInsensitive) ==
                   kCFCompareEqualTo;
    if (CFGetTypeID(value) == CFNumberGetTypeID()) {
        SInt32 number = 0;
        CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &number);
        return number != 0;
    }
    return false;
}

} // namespace

// Prepares the toolkit before the first application exists and ignores whether that worked. Later
// calls return the same object.
NSApplication* NSApplication::sharedApplication() {
    if (!NSApp) {
        appkit::toolkitReady();
        NSApp = new NSApplication; // lives until the process ends
    }
    return NSApp;
}

// A nested call while the loop runs returns at once. A stop requested while no loop was running is
// used up here: this run returns immediately and the next one runs.
void NSApplication::run() {
    if (m_running)
        return;
    if (m_stopRequested) {
        m_stopRequested = false;
        return;
    }
    // Each run makes a new loop on the default context. m_loop exposes it to stop and is cleared
    // before the loop is unreferenced.
    GMainLoop* loop = g_main_loop_new(g_main_context_default(), FALSE);
    m_loop = loop;
    m_running = true;
    if (!m_launched) {
        m_launched = true;
        if (m_delegate)
            m_delegate->applicationWillFinishLaunching();
        // Launching finishes only on the first run. The source is queued at default priority
        // rather than idle priority.
        g_idle_add_full(G_PRIORITY_DEFAULT, finishLaunching, this, nullptr);
    }
    g_main_loop_run(loop);
    m_running = false;
    m_loop = nullptr;
    g_main_loop_unref(loop);
}

// With no loop to quit, the request is remembered for the next run.
void NSApplication::stop() {
    if (m_loop)
        g_main_loop_quit(static_cast<GMainLoop*>(m_loop));
    else
        m_stopRequested = true;
}

// A delegate vetoes termination by answering anything but NSTerminateNow; then nothing stops.
void NSApplication::terminate() {
    if (m_delegate) {
        if (m_delegate->applicationShouldTerminate() != NSTerminateNow)
            return;
        m_delegate->applicationWillTerminate();
    }
    stop();
    // A menu tracking in a nested run loop would keep the main loop from ever getting back to its end.
    appkit::cancelMenuTracking();
}

// Only windows visible now are remembered. A window that was already hidden stays hidden after
// unhiding, and a second hide changes nothing.
void NSApplication::hide() {
    if (m_hidden)
        return;
    m_hidden = true;
    auto& hidden = windowsHiddenByHide();
    for (NSWindow* window : appkit::liveWindows()) {
        if (!window->isVisible())
            continue;
        hidden.push_back(window);
        window->orderOut();
    }
}

// The swap empties the shared list before any window is ordered front. Calling this while not
// hidden just clears the flag and shows nothing.
void NSApplication::unhideWithoutActivation() {
    m_hidden = false;
    std::vector<NSRef<NSWindow>> windows;
    windows.swap(windowsHiddenByHide());
    for (auto& window : windows)
        window->orderFrontRegardless();
}

// Returns 1 when the toolkit cannot start, and 0 once the run loop has ended. LSBackgroundOnly
// wins over LSUIElement when both are set.
int NSApplicationMain(int argc, char** argv,
                      const std::function<std::unique_ptr<NSApplicationDelegate>()>& delegateFactory) {
    if (!appkit::toolkitReady(&argc, &argv))
        return 1;
    NSApplication* application = NSApplication::sharedApplication();
    if (CFBundleRef bundle = CFBundleGetMainBundle()) {
        if (infoFlag(bundle, CFSTR("LSBackgroundOnly")))
            application->setActivationPolicy(NSApplicationActivationPolicyProhibited);
        else if (infoFlag(bundle, CFSTR("LSUIElement")))
            application->setActivationPolicy(NSApplicationActivationPolicyAccessory);
    }
    // The delegate is owned here for the length of the run. It is detached from the application
    // before it is destroyed, so the application never keeps a pointer to a freed delegate.
    std::unique_ptr<NSApplicationDelegate> delegate = delegateFactory ? delegateFactory() : nullptr;
    application->setDelegate(delegate.get());
    application->run();
    application->setDelegate(nullptr);
    delegate.reset();
    return 0;
}
