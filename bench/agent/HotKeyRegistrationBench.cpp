// HotKeyRegistrationBench.cpp - registering 1 000 shortcut hot keys from the real preferences as X grabs on a
// private display.
#include "AgentBenchSupport.h"

#include <benchmark/benchmark.h>

namespace {

using namespace agentbench;

constexpr size_t kShortcutCount = 1000;

void BM_RegisterAllShortcuts1000(benchmark::State& state) {
    std::string failure = startDisplay();
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    testsupport::TempHome home;
    // Made first: making the delegate moves any older shortcut list into the domain, over ours.
    BenchDelegate delegate;
    saveShortcuts(distinctCombinations(kShortcutCount));
    delegate.reloadShortcuts();
    size_t registered = chainLength(delegate.mRegisteredShortcutChain);
    if (registered != kShortcutCount) {
        std::string message = "only " + std::to_string(registered) + " shortcuts got their hot key";
        state.SkipWithError(message.c_str());
        return;
    }
    // Each pass releases the previous 1 000 grabs and makes them again, as a reload does.
    for (auto _ : state) {
        delegate.registerAllShortcuts();
        benchmark::DoNotOptimize(delegate.mRegisteredShortcutChain);
    }
    state.counters["hotkeys"] = static_cast<double>(chainLength(delegate.mRegisteredShortcutChain));
}
BENCHMARK(BM_RegisterAllShortcuts1000)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

void BM_ReloadShortcuts1000(benchmark::State& state) {
    std::string failure = startDisplay();
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    testsupport::TempHome home;
    // Made first: making the delegate moves any older shortcut list into the domain, over ours.
    BenchDelegate delegate;
    saveShortcuts(distinctCombinations(kShortcutCount));
    // Reading the preferences file again, then the grabs.
    for (auto _ : state)
        delegate.reloadShortcuts();
    state.counters["hotkeys"] = static_cast<double>(chainLength(delegate.mRegisteredShortcutChain));
}
BENCHMARK(BM_ReloadShortcuts1000)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
