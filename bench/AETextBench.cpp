// AETextBench.cpp - converting 1 MB of descriptor text to a CFString, and a string back.
#include <AEText.h>

#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CoreFoundation.h>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr size_t kTextBytes = 1 << 20;

// Fills kTextBytes / sizeof(UniChar) = 524288 UTF-16 units by repeating the pattern; the `- 1` in
// the modulus leaves out the pattern's terminating NUL, so no zero units appear in the text.
std::vector<UniChar> sampleText() {
    // Each of ö, ß, é and the two CJK letters lies in the Basic Multilingual Plane, so every
    // character here is exactly one UniChar and the copy loop needs no surrogate handling.
    const char16_t pattern[] = u"The quick brown fox jumps over the lazy dog. Größe, café, 東京. ";
    std::vector<UniChar> text(kTextBytes / sizeof(UniChar));
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = pattern[i % (sizeof pattern / sizeof pattern[0] - 1)];
    return text;
}

void BM_CreateCFStringFromUnicodeDesc1MB(benchmark::State& state) {
    auto text = sampleText();
    // The descriptor is built once, before the timed loop, so only the conversion inside the loop
    // is measured; it is disposed after the loop.
    AEDesc desc = {typeNull, nullptr};
    AECreateDesc(typeUnicodeText, text.data(), static_cast<Size>(text.size() * sizeof(UniChar)), &desc);
    for (auto _ : state) {
        CFRetainPtr<CFStringRef> string = adoptCF(CreateCFStringFromAEDesc(&desc));
        benchmark::DoNotOptimize(string.get());
    }
    // Every pass converts the full kTextBytes, so iterations × 1048576 gives the throughput the
    // framework reports.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTextBytes));
    AEDisposeDesc(&desc);
}
BENCHMARK(BM_CreateCFStringFromUnicodeDesc1MB)->MinTime(0.2)->Unit(benchmark::kMicrosecond);

void BM_CreateCFStringFromUTF8Desc1MB(benchmark::State& state) {
    std::vector<char> text(kTextBytes);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = "plain ascii text, coerced "[i % 26];
    AEDesc desc = {typeNull, nullptr};
    AECreateDesc(typeUTF8Text, text.data(), static_cast<Size>(text.size()), &desc);
    for (auto _ : state) {
        CFRetainPtr<CFStringRef> string = adoptCF(CreateCFStringFromAEDesc(&desc));
        benchmark::DoNotOptimize(string.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTextBytes));
    AEDisposeDesc(&desc);
}
BENCHMARK(BM_CreateCFStringFromUTF8Desc1MB)->MinTime(0.2)->Unit(benchmark::kMicrosecond);

// The CFString is made once outside the loop, while each pass both creates and disposes a
// descriptor, so allocation and freeing are both inside the timing.
void BM_CreateUniTextDescFromCFString1MB(benchmark::State& state) {
    auto text = sampleText();
    CFRetainPtr<CFStringRef> string = adoptCF(
        CFStringCreateWithCharacters(kCFAllocatorDefault, text.data(), static_cast<CFIndex>(text.size())));
    for (auto _ : state) {
        AEDesc desc = {typeNull, nullptr};
        CreateUniTextDescFromCFString(string.get(), &desc);
        AEDisposeDesc(&desc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kTextBytes));
}
BENCHMARK(BM_CreateUniTextDescFromCFString1MB)->MinTime(0.2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
