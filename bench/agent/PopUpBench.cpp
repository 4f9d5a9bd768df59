// PopUpBench.cpp - from a press of the pop-up's hot key, held down as a hand holds it and faked through
// XTest, to its menu on screen, with 50 installed plug-ins. The menu must still be up 300 ms later: one
// that the toolkit pops down at once does not count.
#include "AgentBenchSupport.h"

#include "AgentEvents.h"

#include <PluginList.h>

#include <AppKit/NSMenu.h>

#include <HandPress.h>

#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace agentbench;
using Clock = std::chrono::steady_clock;

constexpr int kInstalledPlugins = 50;
// X key codes (evdev code + 8) of the pop-up's combination, Control-F6.
constexpr unsigned kXControl = 37;
constexpr unsigned kXF6 = 72;
constexpr CFTimeInterval kStillUpAfter = 0.3;

// Whether a window of the pop-up-menu type is mapped on screen (seen from another connection, as
// the user's eyes would): neither the invisible 4 x 4 window nor the 10 x 10 one the toolkit maps off
// screen while it tries to grab counts.
bool menuWindowOnScreen(Display* display) {
    Atom typeProperty = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    Atom popUpMenu = XInternAtom(display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    bool found = false;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return false;
    for (unsigned index = 0; index < count && !found; ++index) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[index], &attributes) ||
            attributes.map_state != IsViewable || attributes.width <= 10 || attributes.height <= 10 ||
            attributes.x + attributes.width <= 0 || attributes.y + attributes.height <= 0)
            continue;
        Atom actual = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[index], typeProperty, 0, 8, False, XA_ATOM, &actual, &format,
                               &items, &remaining, &data) == Success &&
            data) {
            for (unsigned long item = 0; item < items; ++item)
                found = found || reinterpret_cast<Atom*>(data)[item] == popUpMenu;
        }
        if (data)
            XFree(data);
    }
    XFree(children);
    return found;
}

// Notes when the menu is on screen; 300 ms later notes whether it still is and dismisses it. Each
// pass then ends the pop-up itself rather than waiting for the one-second clean-up.
class PopUpDelegate : public BenchDelegate {
  public:
    using KeyvaneAgentDelegate::mCMItemsMenu;
    using KeyvaneAgentDelegate::mPluginList;

    void menuWillOpen(NSMenu* menu) override {
        shownAt = Clock::now();
        items = menu->numberOfItems();
        stillUp = false;
        m_menu = menu;
        CFRunLoopTimerContext context = {0, this, nullptr, nullptr, nullptr};
        CFRunLoopTimerRef timer = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + kStillUpAfter, 0,
                                                       0, 0, lookAgain, &context);
        CFRunLoopAddTimer(CFRunLoopGetCurrent(), timer, kCFRunLoopCommonModes);
        CFRelease(timer);
    }
    void menuDidClose(NSMenu* menu) override {
        ++shown;
        m_menu = nullptr;
        KeyvaneAgentDelegate::menuDidClose(menu);
    }

    Display* observer = nullptr;
    Clock::time_point shownAt;
    long shown = 0; // menus that closed
    bool stillUp = false;
    NSInteger items = 0;

  private:
    static void lookAgain(CFRunLoopTimerRef, void* info) {
        auto* self = static_cast<PopUpDelegate*>(info);
        if (!self->m_menu)
            return; // closed before: not still up
        self->stillUp = self->observer && menuWindowOnScreen(self->observer);
        self->m_menu->cancelTracking();
    }
    NSMenu* m_menu = nullptr;
};

void saveMenuShortcut() {
    int keyCode = kVK_F6;
    int modifiers = controlKey;
    CFRetainPtr<CFNumberRef> code = adoptCF(CFNumberCreate(nullptr, kCFNumberIntType, &keyCode));
    CFRetainPtr<CFNumberRef> mask = adoptCF(CFNumberCreate(nullptr, kCFNumberIntType, &modifiers));
    const void* keys[] = {CFSTR("KEYCHAR"), CFSTR("MODIFIERS"), CFSTR("KEYCODE")};
    const void* values[] = {CFSTR("m"), mask.get(), code.get()};
    CFRetainPtr<CFDictionaryRef> combination = adoptCF(CFDictionaryCreate(
        nullptr, keys, values, 3, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFPreferencesSetAppValue(CFSTR("SHOW_MENU_SHORTCUT"), combination.get(), kKeyvaneIdentifier);
    CFPreferencesAppSynchronize(kKeyvaneIdentifier);
}

// Copies of the MenuScript plug-in, each with two commands and a submenu of one, in the user's folder.
bool installPlugins(const testsupport::TempHome& home) {
    std::filesystem::path original = testsupport::bundleDir() / "test-plugins" / "MenuScript.plugin";
    if (!std::filesystem::exists(original))
        return false;
    std::filesystem::path folder = home.dataHome() / "contextual-menu-items";
    std::filesystem::create_directories(folder);
    for (int index = 0; index < kInstalledPlugins; ++index)
        std::filesystem::copy(original, folder / ("Bench" + std::to_string(index) + ".plugin"),
                              std::filesystem::copy_options::recursive);
    testsupport::writeFile(home.root() / "menu.txt", "item 0 0 1 Open\nitem 0 0 2 Copy\nsubmenu More\n"
                                                     "item 0 0 3 Inner\nend\n");
    setenv("KEYVANE_TEST_MENU_SCRIPT", (home.root() / "menu.txt").c_str(), 1);
    return true;
}

void BM_PopUpHotKeyToMenuOnScreen(benchmark::State& state) {
    useBuildBundles();
    std::string failure = startDisplay();
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    testsupport::TempHome home;
    if (!installPlugins(home)) {
        state.SkipWithError("the MenuScript test plug-in is not built");
        return;
    }
    PopUpDelegate delegate; // names the shared domain, which the shortcut is saved to
    saveMenuShortcut();
    delegate.mPluginList = adoptCF(static_cast<CFArrayRef>(BuildCMPluginList()));
    static bool handlerInstalled = false;
    if (!handlerInstalled && SetupShortcutEventHandler() == noErr)
        handlerInstalled = true;
    delegate.reloadShortcuts();
    Display* display = XOpenDisplay(nullptr);
    if (!handlerInstalled || !display || CFArrayGetCount(delegate.mPluginList.get()) != kInstalledPlugins) {
        if (display)
            XCloseDisplay(display);
        state.SkipWithError("the plug-ins or the hot key could not be set up");
        return;
    }

    delegate.observer = display;

    // One press held as a hand holds it, made by another thread while this one runs the agent's loop;
    // false when the menu did not come up within 5 seconds or did not stay up.
    auto pressAndWait = [&](Clock::time_point& pressedAt) {
        long before = delegate.shown;
        delegate.stillUp = false;
        std::atomic<bool> keyDown{false};
        std::thread hand([&] {
            Display* keyboard = XOpenDisplay(nullptr);
            if (!keyboard)
                return;
            XTestFakeKeyEvent(keyboard, kXControl, True, CurrentTime);
            XSync(keyboard, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            pressedAt = Clock::now();
            keyDown = true;
            XTestFakeKeyEvent(keyboard, kXF6, True, CurrentTime);
            XSync(keyboard, False);
            std::this_thread::sleep_for(testsupport::durationOf(testsupport::Hold::held));
            XTestFakeKeyEvent(keyboard, kXF6, False, CurrentTime);
            XSync(keyboard, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            XTestFakeKeyEvent(keyboard, kXControl, False, CurrentTime);
            XSync(keyboard, False);
            XCloseDisplay(keyboard);
        });
        auto deadline = Clock::now() + std::chrono::seconds(5);
        while (delegate.shown == before && Clock::now() < deadline)
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, true);
        hand.join();
        if (delegate.mCMItemsMenu)
            delegate.postMenuCleanup();
        return keyDown && delegate.shown != before && delegate.stillUp;
    };

    Clock::time_point pressedAt;
    bool lost = !pressAndWait(pressedAt); // the first press loads the plug-ins, which the agent keeps
    for (auto _ : state) {
        if (lost || !pressAndWait(pressedAt)) {
            lost = true;
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(delegate.shownAt - pressedAt).count());
    }
    state.counters["items"] = static_cast<double>(delegate.items);
    XCloseDisplay(display);
    unsetenv("KEYVANE_TEST_MENU_SCRIPT");
    for (LoadedPlugin* loaded = delegate.mLoadedPluginChain; loaded; loaded = loaded->next)
        (*loaded->interface)->Release(loaded->interface);
    if (lost)
        state.SkipWithError("a press did not bring the menu up, or it did not stay up for 300 ms");
}
BENCHMARK(BM_PopUpHotKeyToMenuOnScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
