// PluginListBench.cpp - listing 200 installed plug-in bundles (copies of a built example).
#include "BenchHome.h"

#include <PluginList.h>

#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CoreFoundation.h>
#include <benchmark/benchmark.h>

#include <string>

namespace fs = std::filesystem;

namespace {

void BM_BuildCMPluginList200(benchmark::State& state) {
    // KEYVANE_BUNDLE_DIR is a compile-time macro. When the example bundle is missing, the run is
    // skipped rather than timing an empty folder.
    fs::path source = fs::path(KEYVANE_BUNDLE_DIR) / "TextActions.plugin";
    if (!fs::exists(source)) {
        state.SkipWithError("build the TextActions example first");
        return;
    }
    // Constructed before the copies, so XDG_DATA_HOME already points into the throw-away tree that
    // userData() names.
    BenchHome home;
    fs::path folder = home.userData() / "contextual-menu-items";
    fs::create_directories(folder);
    // The copies are named Copy0.plugin to Copy199.plugin, so all 200 names are distinct.
    for (int i = 0; i < 200; ++i)
        fs::copy(source, folder / ("Copy" + std::to_string(i) + ".plugin"), fs::copy_options::recursive);

    for (auto _ : state) {
        CFRetainPtr<CFMutableArrayRef> plugins = adoptCF(BuildCMPluginList());
        // Each pass checks the count, so a listing that drops bundles shows as an error instead of
        // a faster time.
        if (CFArrayGetCount(plugins.get()) != 200)
            state.SkipWithError("not every bundle was listed");
    }
}
BENCHMARK(BM_BuildCMPluginList200)->MinTime(0.2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
