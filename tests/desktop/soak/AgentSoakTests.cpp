// AgentSoakTests.cpp - the real agent under many hot-key presses and reload requests, interleaved: every
// press runs its command exactly once, the agent never ends, and its memory and descriptors stay level.
//
// The counts come from the environment so that the same program gives the short CTest round and the
// long run whose figures docs/reliability.md reports:
//   KEYVANE_SOAK_PRESSES (default 500), KEYVANE_SOAK_RELOADS (default 500),
//   KEYVANE_SOAK_RSS_TOLERANCE_KIB (default 512): allowed growth of resident memory after the warm-up.
#include "AgentDesktopSupport.h"
#include "AgentSample.h"
#include "PressLog.h"

#include <KeyvaneController.h>
#include <XvfbDisplay.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace agentdesktop;

namespace {

// What the Recorder plug-in logs each time the bound command runs.
constexpr const char* kCommandRunLine = "HandleSelection 1";
// Presses sent ahead of the runs they cause: more than the agent handles at once, so the X server
// queues some, yet bounded so a lost press shows as a stall near where it happened.
constexpr size_t kPressesAhead = 8;
constexpr size_t kWarmUpPresses = 100;
constexpr size_t kWarmUpReloads = 100;

size_t countFromEnvironment(const char* name, size_t fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtoul(value, nullptr, 10) : fallback;
}

// Resident memory says nothing about leaks under AddressSanitizer, which holds freed blocks back in
// its quarantine; leaks are LeakSanitizer's to find when the agent quits.
constexpr bool kMemoryIsMeaningful =
#if defined(__SANITIZE_ADDRESS__)
    false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    false;
#else
    true;
#endif
#else
    true;
#endif

class AgentSoakTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KEYVANE_REQUIRE_XVFB(testsupport::XvfbDisplay::WindowManager::openbox);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display)
            XCloseDisplay(display);
    }

    // Control-F5 down and up, sent without waiting for anything.
    void press() {
        XTestFakeKeyEvent(display, kXControl, True, CurrentTime);
        XTestFakeKeyEvent(display, kKeyF5.xCode, True, CurrentTime);
        XTestFakeKeyEvent(display, kKeyF5.xCode, False, CurrentTime);
        XTestFakeKeyEvent(display, kXControl, False, CurrentTime);
        XFlush(display);
        ++pressesSent;
    }

    // Waits until fewer than `ahead` presses have not run yet; false when the runs stop coming while
    // presses are outstanding (a lost press) or the agent has ended.
    bool waitForRuns(size_t ahead, const ChildProcess& agent) {
        auto lastProgress = std::chrono::steady_clock::now();
        size_t seen = runs.count();
        while (pressesSent - seen >= std::max<size_t>(ahead, 1) && seen <= pressesSent) {
            if (!agent.isRunning())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            size_t now = runs.count();
            if (now != seen) {
                seen = now;
                lastProgress = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - lastProgress > std::chrono::seconds(30)) {
                return false;
            }
        }
        return true;
    }

    // Sends presses and reloads in turn until both counts are reached.
    bool interleave(size_t presses, size_t reloads, const ChildProcess& agent) {
        for (size_t step = 0; step < std::max(presses, reloads); ++step) {
            if (step < presses) {
                if (!waitForRuns(kPressesAhead, agent))
                    return false;
                press();
            }
            if (step < reloads) {
                // Every other reload adds F8 or takes it away again, so hot keys come and go while F5,
                // the pressed one, stays.
                if (reloadsSent % 2 == 0)
                    writePreferences(home.configHome(), {kKeyF5, kKeyF8});
                else
                    writePreferences(home.configHome(), {kKeyF5});
                SendReloadRequestToAgent();
                ++reloadsSent;
            }
        }
        return waitForRuns(0, agent);
    }

    testsupport::TempHome home;
    std::filesystem::path pluginLog = home.root() / "plugin.log";
    soak::PressLog runs{pluginLog, kCommandRunLine};
    Display* display = nullptr;
    size_t pressesSent = 0;
    size_t reloadsSent = 0;
};

} // namespace

TEST_F(AgentSoakTest, EveryPressRunsOnceAndTheAgentStaysLevelThroughReloads) {
    const size_t presses = countFromEnvironment("KEYVANE_SOAK_PRESSES", 500);
    const size_t reloads = countFromEnvironment("KEYVANE_SOAK_RELOADS", 500);
    const long rssTolerance = long(countFromEnvironment("KEYVANE_SOAK_RSS_TOLERANCE_KIB", 512));

    writePreferences(home.configHome(), {kKeyF5});
    installRecorder(home.dataHome());
    ChildProcess agent(agentProgram(), {}, home.root() / "logs",
                       {{"KEYVANE_TEST_PLUGIN_LOG", pluginLog.string()}});
    ASSERT_TRUE(waitUntilServing(agent)) << agent.errors();
    soak::ProcessSample atStart = soak::settledSample(agent.pid());

    ASSERT_TRUE(interleave(std::min(kWarmUpPresses, presses), std::min(kWarmUpReloads, reloads), agent))
        << "warm-up: " << runs.count() << " runs for " << pressesSent << " presses\n"
        << agent.errors();
    ASSERT_TRUE(roundTrip());
    soak::ProcessSample afterWarmUp = soak::settledSample(agent.pid());

    auto began = std::chrono::steady_clock::now();
    bool allRan = interleave(presses, reloads, agent);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ASSERT_TRUE(agent.isRunning()) << agent.errors();
    ASSERT_TRUE(allRan) << runs.count() << " runs for " << pressesSent << " presses\n" << agent.errors();
    // Everything sent has been handled once the agent answers; a press that ran twice shows now.
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(runs.count(), pressesSent);

    // The last reload has been read: F8 (bound to Gamma, 3) is there exactly when it left it there.
    pressWithControl(kKeyF8);
    pressWithControl(kKeyF5);
    ++pressesSent;
    ASSERT_TRUE(waitForRuns(0, agent)) << agent.errors();
    EXPECT_EQ(countOf(readLog(pluginLog), "HandleSelection 3"), reloadsSent % 2 == 1 ? 1u : 0u);

    soak::ProcessSample atEnd = soak::settledSample(agent.pid());

    std::printf("soak: %zu presses, %zu runs, %zu reload requests (warm-up included) in %.1f s\n"
                "soak: at start %s\nsoak: after warm-up %s\nsoak: at the end %s\n",
                pressesSent, runs.count(), reloadsSent, seconds, atStart.describe().c_str(),
                afterWarmUp.describe().c_str(), atEnd.describe().c_str());
    RecordProperty("presses", int(pressesSent));
    RecordProperty("reloads", int(reloadsSent));
    RecordProperty("rssGrowthKiB", int(atEnd.residentKiB - afterWarmUp.residentKiB));

    EXPECT_EQ(atEnd.openDescriptors, afterWarmUp.openDescriptors)
        << "after warm-up: " << afterWarmUp.descriptorTargets << "\nat the end: " << atEnd.descriptorTargets;
    if (kMemoryIsMeaningful) {
        EXPECT_LE(atEnd.residentKiB - afterWarmUp.residentKiB, rssTolerance);
    }

    // A quit in order after all that: nothing left over (checked under LeakSanitizer).
    EXPECT_EQ(agent.terminate(), 0) << agent.errors();
}
