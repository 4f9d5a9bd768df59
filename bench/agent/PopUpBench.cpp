// PopUpBench.cpp - from a press of the pop-up's hot key, faked through XTest, to its menu on screen, with 50
// installed plug-ins.
#include "AgentBenchSupport.h"

#include "AgentEvents.h"

#include <PluginList.h>

#include <AppKit/NSMenu.h>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <filesystem>

namespace {

using namespace agentbench;
using Clock = std::chrono::steady_clock;

constexpr int kInstalledPlugins = 50;
// X key codes (evdev code + 8) of the pop-up's combination, Control-F6.
constexpr unsigned kXControl = 37;
constexpr unsigned kXF6 = 72;

// Notes when the menu is on screen and dismisses it at once; each pass then ends the pop-up itself
// rather than waiting for the one-second clean-up.
class PopUpDelegate : public BenchDelegate {
  public:
    using KeyvaneAgentDelegate::mCMItemsMenu;
    using KeyvaneAgentDelegate::mPluginList;

    void menuWillOpen(NSMenu* menu) override {
        shownAt = Clock::now();
        ++shown;
        items = menu->numberOfItems();
        menu->cancelTracking();
    }
    Clock::time_point shownAt;
    long shown = 0;
    NSInteger items = 0;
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

    // One press; false when the menu did not come up within 5 seconds.
    auto pressAndWait = [&](Clock::time_point& pressedAt) {
        long before = delegate.shown;
        pressedAt = Clock::now();
        XTestFakeKeyEvent(display, kXControl, True, CurrentTime);
        XTestFakeKeyEvent(display, kXF6, True, CurrentTime);
        XTestFakeKeyEvent(display, kXF6, False, CurrentTime);
        XTestFakeKeyEvent(display, kXControl, False, CurrentTime);
        XSync(display, False);
        auto deadline = Clock::now() + std::chrono::seconds(5);
        while (delegate.shown == before && Clock::now() < deadline)
            CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, true);
        if (delegate.mCMItemsMenu)
            delegate.postMenuCleanup();
        return delegate.shown != before;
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
        state.SkipWithError("a press did not bring the menu up");
}
BENCHMARK(BM_PopUpHotKeyToMenuOnScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
