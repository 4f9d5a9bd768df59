// MenuBuildBench.cpp - building the pop-up's items for a plug-in with 500 commands in nested submenus.
#include "AgentBenchSupport.h"

#include <AE/AEDataModel.h>
#include <AppKit/NSMenu.h>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace agentbench;

// 10 submenus of 5 submenus of 10 commands: 500 commands, two levels deep.
std::string nestedMenuScript() {
    // Produces 10 "submenu Group" blocks, each holding 5 "submenu Set" blocks, each closed by
    // "end". `id` runs on across all blocks from 1 to 500. Example: Group 0, Set 1 starts at "item
    // 0 0 11 Command 11".
    std::string script;
    int id = 1;
    for (int top = 0; top < 10; ++top) {
        script += "submenu Group " + std::to_string(top) + "\n";
        for (int inner = 0; inner < 5; ++inner) {
            script += "submenu Set " + std::to_string(inner) + "\n";
            for (int command = 0; command < 10; ++command, ++id)
                script += "item 0 0 " + std::to_string(id) + " Command " + std::to_string(id) + "\n";
            script += "end\n";
        }
        script += "end\n";
    }
    return script;
}

// Counts only leaf items, recursing into submenus, so the 60 submenu items themselves add nothing:
// 10 × 5 × 10 = 500. An empty submenu counts 0.
size_t countCommands(NSMenu* menu) {
    size_t count = 0;
    for (NSInteger index = 0; index < menu->numberOfItems(); ++index) {
        NSMenuItem* item = menu->itemAtIndex(index);
        count += item->submenu() ? countCommands(item->submenu()) : 1;
    }
    return count;
}

void BM_BuildMenu500NestedCommands(benchmark::State& state) {
    useBuildBundles();
    // useBuildBundles runs first, so that bundleDir() sees KEYVANE_BUNDLE_DIR.
    std::filesystem::path plugin = testsupport::bundleDir() / "test-plugins" / "MenuScript.plugin";
    if (!std::filesystem::exists(plugin)) {
        state.SkipWithError("the MenuScript test plug-in is not built");
        return;
    }
    testsupport::TempHome home;
    testsupport::writeFile(home.root() / "menu.txt", nestedMenuScript());
    // Set before the first buildMenu, which is the pass that loads the plug-in.
    setenv("KEYVANE_TEST_MENU_SCRIPT", (home.root() / "menu.txt").c_str(), 1);
    CFRetainPtr<CFURLRef> pluginURL = adoptCF(CFURLCreateWithFileSystemPath(
        kCFAllocatorDefault, cfString(plugin.string()).get(), kCFURLPOSIXPathStyle, true));
    AEDesc context = {typeNull, nullptr};
    // One empty list, made once, serves as the context for every pass and is disposed after the
    // loop.
    AECreateList(nullptr, 0, false, &context);

    BenchDelegate delegate;
    size_t commands = 0;
    // The plug-in is loaded by the first pass and kept, as in the agent; each pass reads its list anew.
    for (auto _ : state) {
        // A fresh menu each pass, so items from earlier passes are never counted again.
        NSRef<NSMenu> menu = NSMenu::create(CFSTR("Items"));
        delegate.buildMenu(menu.get(), pluginURL.get(), &context);
        commands = countCommands(menu.get());
    }
    state.counters["commands"] = static_cast<double>(commands);
    // `commands` holds the count from the last pass only.
    if (commands != 500)
        state.SkipWithError("the menu does not hold the 500 commands");

    AEDisposeDesc(&context);
    unsetenv("KEYVANE_TEST_MENU_SCRIPT");
    // The delegate keeps every plug-in it loaded in this chain; each interface is released here,
    // while the delegate still exists.
    for (LoadedPlugin* loaded = delegate.mLoadedPluginChain; loaded; loaded = loaded->next)
        (*loaded->interface)->Release(loaded->interface);
}
BENCHMARK(BM_BuildMenu500NestedCommands)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
