// PreferencesKillTests.cpp - the configuration application killed with SIGKILL at random moments while it
// saves over and over: the preferences file always loads, holds one save whole, never an older one than
// the last save that returned, and kills leave no pile of temporary files behind.
#include "corefoundation/PlistFile.h"

#include <KeyvaneIdentifiers.h>
#include <TempHome.h>

#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Rounds of start-save-kill; KEYVANE_PREFS_KILL_ROUNDS asks for a longer run, KEYVANE_PREFS_KILL_SEED
// repeats one. Under the address sanitizer every driver takes several times longer to start, so that
// build, which is there for memory errors, makes fewer rounds.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kDefaultRounds = 100;
#else
constexpr long kDefaultRounds = 200;
#endif

long settingFromEnvironment(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

// The driver built beside the test, unless KEYVANE_PREFS_SAVE_LOOP names a copy (a long run from a copy of
// the programs is not disturbed by a rebuild).
std::string driverProgram() {
    const char* copy = std::getenv("KEYVANE_PREFS_SAVE_LOOP");
    return copy && *copy ? copy : KEYVANE_PREFS_SAVE_LOOP;
}

std::string utf8(CFStringRef string) {
    char buffer[1024];
    return string && CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "";
}

long integerField(CFDictionaryRef record, CFStringRef key) {
    CFTypeRef value = CFDictionaryGetValue(record, key);
    long result = -1;
    if (value && CFGetTypeID(value) == CFNumberGetTypeID())
        CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberLongType, &result);
    return result;
}

// What a reader finds in the domain file after a kill.
struct DomainFileState {
    bool present = false;
    long sequence = -1;  // the save it holds, when it holds exactly one whole
    std::string problem; // empty when the file loads and holds one whole save (or is missing)
};

// The save number a domain of the driver holds, or a description of what is wrong with it.
DomainFileState describeDomain(CFDictionaryRef domain) {
    DomainFileState state;
    state.present = true;
    if (integerField(domain, CFSTR("VERSION")) != 2) {
        state.problem = "VERSION is not 2";
        return state;
    }
    CFTypeRef listValue = CFDictionaryGetValue(domain, CFSTR("CM_SHORTCUTS"));
    if (!listValue || CFGetTypeID(listValue) != CFArrayGetTypeID()) {
        state.problem = "no CM_SHORTCUTS list";
        return state;
    }
    auto list = static_cast<CFArrayRef>(listValue);
    CFIndex count = CFArrayGetCount(list);
    for (CFIndex index = 0; index < count; ++index) {
        CFTypeRef record = CFArrayGetValueAtIndex(list, index);
        if (CFGetTypeID(record) != CFDictionaryGetTypeID()) {
            state.problem = "a shortcut is not a record";
            return state;
        }
        long keyCode = integerField(static_cast<CFDictionaryRef>(record), CFSTR("KEYCODE"));
        std::string name = utf8(static_cast<CFStringRef>(
            CFDictionaryGetValue(static_cast<CFDictionaryRef>(record), CFSTR("NAME"))));
        if (index == 0)
            state.sequence = keyCode;
        if (keyCode != state.sequence || name != "Command " + std::to_string(index)) {
            state.problem = "records of different saves in one file";
            return state;
        }
    }
    if (count == 0 || count != 1 + state.sequence % 8)
        state.problem = "the list has " + std::to_string(count) + " records, save " +
                        std::to_string(state.sequence) + " wrote " + std::to_string(1 + state.sequence % 8);
    return state;
}

// Reads the file twice: with libplist's own XML parser (is it a valid property list at all?) and with the
// platform's reader that the agent and the application use.
DomainFileState inspectDomainFile(const fs::path& file) {
    DomainFileState state;
    std::error_code error;
    if (!fs::exists(file, error))
        return state;
    std::string bytes = testsupport::readFile(file);
    plist_t parsed = nullptr;
    plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &parsed);
    bool validXML = parsed && plist_get_node_type(parsed) == PLIST_DICT;
    if (parsed)
        plist_free(parsed);

    cf::PlistFileStatus status = cf::PlistFileStatus::Missing;
    auto root = adoptCF(cf::createPropertyListFromFile(file.string(), kCFPropertyListImmutable, &status));
    if (!validXML || status != cf::PlistFileStatus::Read ||
        CFGetTypeID(root.get()) != CFDictionaryGetTypeID()) {
        state.present = true;
        state.problem = "does not load (" + std::to_string(bytes.size()) + " bytes)";
        return state;
    }
    return describeDomain(static_cast<CFDictionaryRef>(root.get()));
}

// Names in the preferences folder that belong to the domain file but are not it: temporaries of an
// interrupted replacement (".<file>.XXXXXX") and files moved aside as unreadable ("<file>.corrupt...").
struct FolderLeftovers {
    int temporaries = 0;
    int corrupt = 0;
};

FolderLeftovers leftoversBeside(const fs::path& file) {
    FolderLeftovers found;
    std::string name = file.filename().string();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(file.parent_path(), error)) {
        std::string other = entry.path().filename().string();
        if (other.rfind("." + name + ".", 0) == 0)
            ++found.temporaries;
        else if (other.rfind(name + ".corrupt", 0) == 0)
            ++found.corrupt;
    }
    return found;
}

// One run of the driver: started at `first`, it saves until it is killed (or, with `count`, until it has
// made that many saves and exits).
class DriverRun {
  public:
    DriverRun(long first, long count) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        std::string firstText = std::to_string(first);
        std::string countText = std::to_string(count);
        std::string program = driverProgram();
        char* arguments[] = {program.data(), firstText.data(), countText.data(), nullptr};
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, arguments, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        m_output = ends[0];
        m_started = Clock::now();
    }
    ~DriverRun() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0)
            ::close(m_output);
    }
    DriverRun(const DriverRun&) = delete;
    DriverRun& operator=(const DriverRun&) = delete;

    bool started() const { return m_pid > 0 && m_output >= 0; }

    // Collects reports until `reports` have come (or the driver ended) and `deadline` has passed.
    // False when the driver's output ended, i.e. it is gone.
    bool readUntil(long reports, Clock::time_point deadline) {
        for (;;) {
            auto now = Clock::now();
            bool enoughReports = m_reported >= reports;
            if (enoughReports && now >= deadline)
                return true;
            int waitMs =
                enoughReports
                    ? static_cast<int>(
                          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count())
                    : 20000;
            pollfd readable = {m_output, POLLIN, 0};
            int ready = ::poll(&readable, 1, waitMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0) {
                if (!enoughReports)
                    return false; // no save finished in a very long time: report it as gone
                continue;
            }
            if (!drainOnce())
                return false;
        }
    }

    // Kills the driver at once and collects what it had reported; returns its wait status.
    int killNow() {
        ::kill(m_pid, SIGKILL);
        return finish();
    }

    // Waits for the driver to end and collects what it had reported; returns its wait status.
    int finish() {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        while (drainOnce()) {
        }
        return status;
    }

    long reported() const { return m_reported; }
    std::optional<long> lastReported() const { return m_last; }
    // How long start-up and the first save took, and the mean time between later saves (zero when unseen).
    Clock::duration timeToFirstReport() const {
        return m_reported > 0 ? m_firstReportAt - m_started : Clock::duration{};
    }
    Clock::duration timeBetweenReports() const {
        return m_reported > 1 ? (m_lastReportAt - m_firstReportAt) / (m_reported - 1) : Clock::duration{};
    }

  private:
    // Reads what is there; false at the end of the output.
    bool drainOnce() {
        char buffer[4096];
        ssize_t got = ::read(m_output, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            return true;
        if (got <= 0)
            return false;
        m_pending.append(buffer, static_cast<size_t>(got));
        for (size_t end = m_pending.find('\n'); end != std::string::npos; end = m_pending.find('\n')) {
            m_last = std::strtol(m_pending.substr(0, end).c_str(), nullptr, 10);
            m_lastReportAt = Clock::now();
            if (m_reported++ == 0)
                m_firstReportAt = m_lastReportAt;
            m_pending.erase(0, end + 1);
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_pending;
    long m_reported = 0;
    std::optional<long> m_last;
    Clock::time_point m_started;
    Clock::time_point m_firstReportAt;
    Clock::time_point m_lastReportAt;
};

// Running means of how long this machine takes to start the driver and to make one save, so that the
// random kill moments spread over start-up and over whole saves whatever the speed of the disk.
class Pace {
  public:
    void learn(const DriverRun& run) {
        blend(m_startUp, run.timeToFirstReport());
        blend(m_save, run.timeBetweenReports());
    }
    Clock::duration startUp() const { return m_startUp; }
    Clock::duration save() const { return m_save; }

  private:
    static void blend(Clock::duration& mean, Clock::duration sample) {
        if (sample > Clock::duration{})
            mean = (mean * 7 + sample) / 8;
    }
    Clock::duration m_startUp = std::chrono::milliseconds(100);
    Clock::duration m_save = std::chrono::milliseconds(20);
};

// A delay drawn evenly from [0, span].
Clock::duration anyMomentWithin(Clock::duration span, std::mt19937& random) {
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(span).count();
    return std::chrono::microseconds(
        std::uniform_int_distribution<long>(0, std::max<long>(micros, 1))(random));
}

struct Figures {
    long rounds = 0;
    long kills = 0;
    long savesCompleted = 0;
    long filesThatDidNotLoad = 0;
    long savesLost = 0;
    long killedBetweenRenameAndReport = 0; // the file was one save ahead of the last report
    long temporariesLeftByAKill = 0;
    long mostTemporariesAtOnce = 0;
};

} // namespace

TEST(PreferencesUnderKill, RandomKillsDuringSavesNeverLeaveABrokenFileOrLoseACompletedSave) {
    testsupport::TempHome home;
    SetKeyvaneIdentifiers();
    const fs::path file = home.configHome() / "preferences" / (utf8(kKeyvaneIdentifier) + ".plist");

    const long rounds = settingFromEnvironment("KEYVANE_PREFS_KILL_ROUNDS", kDefaultRounds);
    const auto seed =
        static_cast<unsigned>(settingFromEnvironment("KEYVANE_PREFS_KILL_SEED", std::random_device{}()));
    SCOPED_TRACE("KEYVANE_PREFS_KILL_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);

    Figures figures;
    Pace pace;
    std::optional<long> stored; // the save the file held after the previous round
    std::string firstProblem;
    auto note = [&](const std::string& problem) {
        if (firstProblem.empty())
            firstProblem = "round " + std::to_string(figures.rounds) + ": " + problem;
    };

    for (long round = 0; round < rounds; ++round) {
        long first = stored ? *stored + 1 : 1;
        DriverRun driver(first, 0);
        ASSERT_TRUE(driver.started());
        // A quarter of the kills land during start-up and the first save; the others after 1 to 3
        // reports, at any point of the next save (taking the lock, reading, writing, flushing, renaming,
        // reporting).
        long reports = std::uniform_int_distribution<long>(0, 3)(random);
        bool alive = reports == 0
                         ? driver.readUntil(0, Clock::now() + anyMomentWithin(pace.startUp(), random))
                         : driver.readUntil(reports, Clock::time_point{}) &&
                               driver.readUntil(reports, Clock::now() + anyMomentWithin(pace.save(), random));
        ASSERT_TRUE(alive) << "the driver ended or stalled on its own in round " << round;
        int status = driver.killNow();
        pace.learn(driver);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "round " << round;
        ++figures.rounds;
        ++figures.kills;
        figures.savesCompleted += driver.reported();

        // The newest save that must be in the file: the last one reported, or the one before this round.
        std::optional<long> mustHave = driver.lastReported() ? driver.lastReported() : stored;
        DomainFileState state = inspectDomainFile(file);
        if (!state.problem.empty()) {
            ++figures.filesThatDidNotLoad;
            note(state.problem);
        } else if (!state.present) {
            if (mustHave) {
                ++figures.savesLost;
                note("the file is gone");
            }
        } else if (mustHave && state.sequence < *mustHave) {
            ++figures.savesLost;
            note("holds save " + std::to_string(state.sequence) + ", save " + std::to_string(*mustHave) +
                 " had completed");
        } else if (state.sequence > (mustHave ? *mustHave + 1 : first)) {
            note("holds save " + std::to_string(state.sequence) + ", never started");
        } else if (mustHave && state.sequence == *mustHave + 1) {
            ++figures.killedBetweenRenameAndReport;
        }
        if (state.present && state.problem.empty())
            stored = state.sequence;
        else if (mustHave)
            stored = std::max(*mustHave, stored.value_or(0));

        FolderLeftovers leftovers = leftoversBeside(file);
        if (leftovers.corrupt != 0)
            note("a file was moved aside as corrupt");
        figures.temporariesLeftByAKill += leftovers.temporaries > 0 ? 1 : 0;
        figures.mostTemporariesAtOnce = std::max<long>(figures.mostTemporariesAtOnce, leftovers.temporaries);
    }

    // A run that ends normally: its first save clears what the kills left, and it leaves nothing itself.
    long first = stored ? *stored + 1 : 1;
    DriverRun closing(first, 3);
    ASSERT_TRUE(closing.started());
    int status = closing.finish();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    DomainFileState last = inspectDomainFile(file);
    EXPECT_EQ(last.problem, "");
    EXPECT_EQ(last.sequence, first + 2);
    EXPECT_EQ(leftoversBeside(file).temporaries, 0)
        << "temporaries of killed saves outlived a completed save";

    // What the agent reads: the same save, through the preferences calls.
    ASSERT_TRUE(CFPreferencesAppSynchronize(kKeyvaneIdentifier));
    auto list = adoptCF(CFPreferencesCopyAppValue(CFSTR("CM_SHORTCUTS"), kKeyvaneIdentifier));
    ASSERT_TRUE(list && CFGetTypeID(list.get()) == CFArrayGetTypeID());
    EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(list.get())), 1 + (first + 2) % 8);

    std::printf(
        "rounds %ld, kills %ld, saves completed %ld, files that did not load %ld, saves lost %ld, "
        "kills between rename and report %ld, kills that left a temporary %ld, most temporaries at once %ld "
        "(seed %u)\n",
        figures.rounds, figures.kills, figures.savesCompleted, figures.filesThatDidNotLoad, figures.savesLost,
        figures.killedBetweenRenameAndReport, figures.temporariesLeftByAKill, figures.mostTemporariesAtOnce,
        seed);
    EXPECT_EQ(firstProblem, "");
    EXPECT_EQ(figures.filesThatDidNotLoad, 0);
    EXPECT_EQ(figures.savesLost, 0);
    EXPECT_LE(figures.mostTemporariesAtOnce, 1) << "temporaries of killed saves pile up";
}
