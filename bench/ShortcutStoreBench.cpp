// ShortcutStoreBench.cpp - searching a large shortcut list, and saving and reading one back from disk.
#include "BenchHome.h"

#include <KeyvaneIdentifiers.h>
#include <ShortcutKeys.h>
#include <ShortcutList.h>
#include <ShortcutPrefs.h>

#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CoreFoundation.h>
#include <benchmark/benchmark.h>

#include <string>

namespace {

CFRetainPtr<CFStringRef> makeString(const std::string& text) {
    return adoptCF(CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8));
}

// `count` distinct commands spread over 50 plug-ins, each with its own key combination.
CFRetainPtr<CFMutableArrayRef> makeList(int count) {
    // Entry i goes to plug-in i % 50 and submenu i % 7, gets name "Command i", key code i, and
    // modifiers 0x0100 with bit 9 added for odd i. The last flag is true when i % 3 == 0. Example:
    // i = 10 gives Plugin10.plugin, "/Submenu 3", 0x0100, key 10, false; i = 9 gives
    // Plugin9.plugin, "/Submenu 2", 0x0300, key 9, true.
    CFRetainPtr<CFMutableArrayRef> list = adoptCF(CreateShortcutList());
    for (int i = 0; i < count; ++i) {
        AddShortcut(list.get(), makeString("Plugin" + std::to_string(i % 50) + ".plugin").get(),
                    makeString("/Submenu " + std::to_string(i % 7)).get(),
                    makeString("Command " + std::to_string(i)).get(), CFSTR("K"), 0x0100 | ((i & 1) << 9), i,
                    i % 3 == 0);
    }
    return list;
}

void BM_FindShortcutLastOf10000(benchmark::State& state) {
    // The list is built once outside the timed loop, so only FindShortcut is measured;
    // DoNotOptimize keeps the returned index from being discarded.
    auto list = makeList(10000);
    auto plugin = makeString("Plugin49.plugin"), submenu = makeString("/Submenu 4"),
         name = makeString("Command 9999");
    for (auto _ : state) {
        SInt32 modifiers = 0, keyCode = 0;
        CFIndex index =
            FindShortcut(list.get(), plugin.get(), submenu.get(), name.get(), nullptr, &modifiers, &keyCode);
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_FindShortcutLastOf10000)->MinTime(0.2);

void BM_FindShortcutMissIn10000(benchmark::State& state) {
    auto list = makeList(10000);
    // makeList never produces the submenu "/" (always "/Submenu N") nor this name. The output
    // pointers are null, so nothing is written back.
    auto plugin = makeString("Plugin1.plugin"), submenu = makeString("/"),
         name = makeString("No Such Command");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            FindShortcut(list.get(), plugin.get(), submenu.get(), name.get(), nullptr, nullptr, nullptr));
}
BENCHMARK(BM_FindShortcutMissIn10000)->MinTime(0.2);

void BM_HasConflictForHotKeyNoneIn10000(benchmark::State& state) {
    auto list = makeList(10000);
    // No list entry uses key code 20000 (makeList uses 0–9999) or modifiers 0x1800 (it uses 0x0100
    // or 0x0300).
    auto plugin = makeString("New.plugin"), submenu = makeString("/"), name = makeString("New");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            HasConflictForHotKey(list.get(), 0x1800, 20000, plugin.get(), submenu.get(), name.get()));
}
BENCHMARK(BM_HasConflictForHotKeyNoneIn10000)->MinTime(0.2);

void BM_SaveSynchronizeAndLoad1000(benchmark::State& state) {
    // BenchHome comes first, so its environment is in place before any preferences are touched;
    // SetKeyvaneIdentifiers runs before kKeyvaneIdentifier is read in the loop.
    BenchHome home;
    SetKeyvaneIdentifiers();
    auto list = makeList(1000);
    for (auto _ : state) {
        // Each pass times the save, the flush to disk and the read back; the count check catches
        // entries lost on the way.
        SaveShortcutsToPrefs(kKeyvaneIdentifier, kShortcutListKey, list.get());
        CFPreferencesAppSynchronize(kKeyvaneIdentifier);
        CFRetainPtr<CFArrayRef> loaded =
            adoptCF(LoadShortcutsFromPrefs(kKeyvaneIdentifier, kShortcutListKey));
        if (CFArrayGetCount(loaded.get()) != 1000)
            state.SkipWithError("list did not come back whole");
    }
}
BENCHMARK(BM_SaveSynchronizeAndLoad1000)->MinTime(0.2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
