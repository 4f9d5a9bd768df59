// ShortcutRunBench.cpp - from a key press faked through XTest to the plug-in's HandleSelection, with the
// front application's selected text or a provider script's files as the context.
#include "AgentBenchSupport.h"

#include "AgentEvents.h"
#include "KeyvaneLibrary.h"
#include "SelectionAppProcess.h"

#include <TempHome.h>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using namespace agentbench;
namespace fs = std::filesystem;

// X key codes (evdev code + 8) of the pressed combination, Control-F5.
constexpr unsigned kXControl = 37;
constexpr unsigned kXF5 = 71;

// The real delegate, its shortcut run included, with the fields the set-up fills opened up.
class RunningDelegate : public BenchDelegate {
  public:
    using KeyvaneAgentDelegate::mAliasContexProviders;
    using KeyvaneAgentDelegate::mOSAComponent;
    using KeyvaneAgentDelegate::mPluginList;
};

std::string readAll(const fs::path& file) {
    return fs::exists(file) ? testsupport::readFile(file) : "";
}

// The helper in the application registers its port once the application's main loop runs.
bool waitForHelper(pid_t pid) {
    ProcessSerialNumber psn = {0, 0};
    CFStringRef name = nullptr;
    if (GetProcessForPID(pid, &psn) != noErr || CopyProcessName(&psn, &name) != noErr)
        return false;
    CFRetainPtr<CFStringRef> processName = adoptCF(name);
    CFRetainPtr<CFStringRef> portName = adoptCF(CFStringCreateWithFormat(
        kCFAllocatorDefault, nullptr, CFSTR("Quillpick for %@-%u_%u"), processName.get(),
        static_cast<unsigned>(psn.highLongOfPSN), static_cast<unsigned>(psn.lowLongOfPSN)));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (adoptCF(CFMessagePortCreateRemote(kCFAllocatorDefault, portName.get())))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Everything one run needs, on the private display with openbox so that the GTK application is the
// front one: the Recorder plug-in logging its calls, one shortcut on Control-F5 bound to its "Alpha"
// command, and a provider script for the application that lists one existing file.
struct RunSetUp {
    testsupport::TempHome home;
    fs::path log = home.root() / "plugin.log";
    std::unique_ptr<quillpicktest::SelectionAppProcess> app;
    std::unique_ptr<RunningDelegate> delegate;
    std::string failure;

    explicit RunSetUp(bool prefersText) {
        if (!testsupport::XvfbDisplay::xvfbInstalled()) {
            failure = "Xvfb is not installed";
            return;
        }
        auto& display = testsupport::XvfbDisplay::shared(testsupport::XvfbDisplay::WindowManager::openbox);
        if (!display.ready()) {
            failure = display.failure();
            return;
        }
        useBuildBundles();
        setenv("KEYVANE_TEST_PLUGIN_LOG", log.c_str(), 1);

        app = std::make_unique<quillpicktest::SelectionAppProcess>();
        if (!app->running() || app->nextLine() != "active" ||
            app->command("entry 6 11 hello world") != "done") {
            failure = "the GTK application did not come up with its selection";
            return;
        }

        if (!waitForHelper(app->pid())) {
            failure = "the text-selection helper's port never appeared";
            return;
        }

        fs::path document = home.root() / "document.txt";
        testsupport::writeFile(document, "text");
        testsupport::writeFile(home.root() / "provider-files.txt", document.string() + "\n");
        setenv("KEYVANE_TEST_PROVIDER_FILES", (home.root() / "provider-files.txt").c_str(), 1);
        fs::path providers = home.root() / "BenchAgent.app/Contents/Resources/Alias Context Providers";
        fs::create_directories(providers);
        fs::copy_file(KEYVANE_TEST_PROVIDER_SCRIPT, providers / "QuillpickSelectionApp.lua");

        delegate = std::make_unique<RunningDelegate>();
        CFRetainPtr<CFURLRef> recorder = adoptCF(CFURLCreateWithFileSystemPath(
            kCFAllocatorDefault,
            cfString((testsupport::bundleDir() / "test-plugins" / "Recorder.plugin").string()).get(),
            kCFURLPOSIXPathStyle, true));
        CFRetainPtr<CFMutableArrayRef> plugins =
            adoptCF(CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
        CFArrayAppendValue(plugins.get(), recorder.get());
        delegate->mPluginList = plugins;
        delegate->mOSAComponent = scripting::openProviderScriptingComponent();
        CFRetainPtr<CFURLRef> bundleURL = adoptCF(CFURLCreateWithFileSystemPath(
            kCFAllocatorDefault, cfString((home.root() / "BenchAgent.app").string()).get(),
            kCFURLPOSIXPathStyle, true));
        CFRetainPtr<CFBundleRef> bundle = adoptCF(CFBundleCreate(kCFAllocatorDefault, bundleURL.get()));
        delegate->mAliasContexProviders =
            FindContextProviders(bundle.get(), CFSTR("Alias Context Providers"));

        CFRetainPtr<CFMutableArrayRef> list = adoptCF(CreateShortcutList());
        AddShortcut(list.get(), CFSTR("Recorder.plugin"), CFSTR("/"), CFSTR("Alpha"), CFSTR("k"), controlKey,
                    kVK_F5, prefersText);
        SaveShortcutsToPrefs(kKeyvaneIdentifier, kShortcutListKey, list.get());
        CFPreferencesAppSynchronize(kKeyvaneIdentifier);
        delegate->reloadShortcuts();

        static bool handlerInstalled = false;
        if (!handlerInstalled && SetupShortcutEventHandler() == noErr)
            handlerInstalled = true;
        if (!handlerInstalled || chainLength(delegate->mRegisteredShortcutChain) != 1 ||
            !delegate->mAliasContexProviders || !delegate->mOSAComponent)
            failure = "the shortcut or the provider script could not be set up";
    }

    ~RunSetUp() {
        // Loaded plug-ins stay for the agent's life; the benchmark gives the instance back.
        if (delegate)
            for (LoadedPlugin* loaded = delegate->mLoadedPluginChain; loaded; loaded = loaded->next)
                (*loaded->interface)->Release(loaded->interface);
        delegate.reset();
        unsetenv("KEYVANE_TEST_PLUGIN_LOG");
        unsetenv("KEYVANE_TEST_PROVIDER_FILES");
    }
};

// Presses Control-F5 and runs the main run loop until the plug-in has logged `expected`; false when it
// does not come within a few seconds.
bool pressAndWaitForSelection(Display* display, const fs::path& log, const std::string& expected) {
    XTestFakeKeyEvent(display, kXControl, True, CurrentTime);
    XTestFakeKeyEvent(display, kXF5, True, CurrentTime);
    XTestFakeKeyEvent(display, kXF5, False, CurrentTime);
    XTestFakeKeyEvent(display, kXControl, False, CurrentTime);
    XSync(display, False);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, true);
        if (readAll(log).find(expected) != std::string::npos)
            return true;
    }
    return false;
}

void runShortcut(benchmark::State& state, bool prefersText, const std::string& expected) {
    RunSetUp setUp(prefersText);
    Display* display = setUp.failure.empty() ? XOpenDisplay(nullptr) : nullptr;
    if (!display) {
        state.SkipWithError(setUp.failure.empty() ? "no display" : setUp.failure.c_str());
        return;
    }
    // The first request to the helper and the first run of the script are slower (the plug-in loads,
    // the script compiles); a few untimed presses until the expected context comes.
    bool warm = false;
    for (int attempt = 0; attempt < 3 && !warm; ++attempt) {
        fs::remove(setUp.log);
        warm = pressAndWaitForSelection(display, setUp.log, expected);
    }
    if (!warm) {
        XCloseDisplay(display);
        state.SkipWithError(("the command never ran on the expected context: " + readAll(setUp.log)).c_str());
        return;
    }
    bool lost = false;
    for (auto _ : state) {
        fs::remove(setUp.log);
        if (!pressAndWaitForSelection(display, setUp.log, expected)) {
            lost = true;
            break;
        }
    }
    XCloseDisplay(display);
    if (lost)
        state.SkipWithError(
            ("the command did not run on the expected context: " + readAll(setUp.log)).c_str());
}

// Text preferred: the agent asks the helper inside the GTK application for its selection.
void BM_ShortcutPressToHandleSelection_HelperText(benchmark::State& state) {
    runShortcut(state, true, "HandleSelection 1 utxt world\n");
}
BENCHMARK(BM_ShortcutPressToHandleSelection_HelperText)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

// Files preferred: the provider script named after the application runs and gives one file.
void BM_ShortcutPressToHandleSelection_ProviderFiles(benchmark::State& state) {
    runShortcut(state, false, "HandleSelection 1 list 1\n");
}
BENCHMARK(BM_ShortcutPressToHandleSelection_ProviderFiles)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
