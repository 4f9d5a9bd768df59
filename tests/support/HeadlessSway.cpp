// HeadlessSway.cpp - started through GLib's spawn, stopped with its process group; sway and the keyboard
// end with the test process if it dies before stopping them.
#include "HeadlessSway.h"
#include "ProgramRun.h"
#include "carbon/SwayIpc.h"

#include <Posix/UniqueFd.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <pwd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// sway's GET_INPUTS, which only the tests need.
constexpr auto kGetInputs = static_cast<carbon::SwayMessageType>(100);

} // namespace

// Every early return leaves m_started false with the reason in m_why. The destructor still stops
// whatever was spawned and removes the runtime folder, because m_runtimeFolder and m_pid are set
// as soon as they exist.
HeadlessSway::HeadlessSway(const std::string& configuration) {
    g_autofree char* sway = g_find_program_in_path("sway");
    if (!sway) {
        m_why = "sway is not installed";
        return;
    }
    // g_dir_make_tmp replaces XXXXXX with a unique suffix. The folder serves as sway's HOME and
    // XDG_RUNTIME_DIR, so its sockets and log all land inside it and the destructor's remove_all
    // clears them together.
    g_autofree char* folder = g_dir_make_tmp("keyvane-sway-XXXXXX", nullptr);
    m_runtimeFolder = folder;
    // The IPC path is chosen here and handed to sway through SWAYSOCK below, so the readiness loop
    // can connect to it without asking sway where it is.
    m_ipcSocket = m_runtimeFolder + "/ipc.sock";
    std::string configPath = m_runtimeFolder + "/config";
    // No Xwayland: sway would otherwise take the first free X display of the machine (":0") and start
    // Xwayland, as its user, for any process that connects there, the test's own among them.
    std::ofstream(configPath) << "xwayland disable\n" << configuration;

    std::vector<std::string> argv;
    // As root, sway is started as nobody through setpriv. The folder and the config must belong to
    // nobody first, because sway then reads the config and creates its sockets in that folder.
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        g_autofree char* setpriv = g_find_program_in_path("setpriv");
        if (!nobody || !setpriv) {
            m_why = "running as root without a user \"nobody\" and setpriv to start sway as";
            return;
        }
        if (chown(m_runtimeFolder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0 ||
            chown(configPath.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            m_why = "cannot hand the runtime folder to nobody";
            return;
        }
        // setpriv's own options end at "--"; sway's command line is appended after it by the next
        // insert, the same one that forms the whole argv when not running as root.
        argv = {setpriv,
                "--reuid=" + std::to_string(nobody->pw_uid),
                "--regid=" + std::to_string(nobody->pw_gid),
                "--clear-groups",
                "--pdeathsig=TERM",
                "--"};
    }
    argv.insert(argv.end(), {sway, "-c", configPath});

    // This list is sway's entire environment, with nothing inherited from the test: the headless
    // backend with no input devices and the pixman software renderer need no screen, seat or GPU.
    std::vector<std::string> environment = {
        "PATH=/usr/bin:/bin",      "HOME=" + m_runtimeFolder, "XDG_RUNTIME_DIR=" + m_runtimeFolder,
        "SWAYSOCK=" + m_ipcSocket, "WLR_BACKENDS=headless",   "WLR_LIBINPUT_NO_DEVICES=1",
        "WLR_RENDERER=pixman"};
    // The pointer arrays point into argv and environment, which must stay unchanged until the
    // spawn below has returned.
    std::vector<char*> argvPointers = testsupport::nullTerminated(argv);
    std::vector<char*> envPointers = testsupport::nullTerminated(environment);
    std::string logPath = m_runtimeFolder + "/sway.log";
    // GLib's spawn duplicates this descriptor onto sway's standard output and error. O_CLOEXEC
    // keeps the original from leaking into any other child.
    posix::UniqueFd log(g_open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    g_autoptr(GError) error = nullptr;
    GPid pid = 0;
    bool spawned = g_spawn_async_with_fds(m_runtimeFolder.c_str(), argvPointers.data(), envPointers.data(),
                                          G_SPAWN_DO_NOT_REAP_CHILD, testsupport::ownGroupEndingWithTheTests,
                                          nullptr, &pid, -1, log.get(), log.get(), &error);
    // Closing the parent's copy right after the spawn leaves sway as the log's only writer.
    log.reset();
    if (!spawned) {
        m_why = std::string("cannot start sway: ") + error->message;
        return;
    }
    m_pid = pid;

    // Ready when GET_VERSION is answered; the deadline only bounds a sway that never comes up.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Each try connects afresh. Until sway has created its socket, connect fails and the loop just
    // sleeps 20 ms and tries again.
    while (std::chrono::steady_clock::now() < deadline) {
        std::string why;
        if (auto ipc = carbon::SwayIpc::connect(m_ipcSocket, &why))
            if (ipc->request(carbon::SwayMessageType::getVersion, "", std::chrono::seconds(5), &why)) {
                m_started = true;
                return;
            }
        int status = 0;
        // WNOHANG returns m_pid only once sway has ended. Reaping it here and setting m_pid to -1
        // keeps the destructor from signalling that pid again, and the log then explains the exit.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            g_autofree char* text = nullptr;
            g_file_get_contents(logPath.c_str(), &text, nullptr, nullptr);
            m_why = std::string("sway stopped: ") + (text ? text : "");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // m_pid stays set here, so the destructor stops the sway that never answered.
    m_why = "sway did not answer within 20 s";
}

// Takes the first folder entry named wayland-* that is not libwayland's .lock file beside the
// socket. The result is empty when the folder cannot be opened or sway has not yet created a
// socket.
std::string HeadlessSway::waylandDisplay() const {
    g_autoptr(GDir) dir = g_dir_open(m_runtimeFolder.c_str(), 0, nullptr);
    while (const char* name = dir ? g_dir_read_name(dir) : nullptr)
        if (g_str_has_prefix(name, "wayland-") && !g_str_has_suffix(name, ".lock"))
            return name;
    return {};
}

// waitpid with WNOHANG returns 0 while an earlier wtype still runs, and that keyboard is kept. An
// earlier wtype that has ended is reaped, and a new one is started.
std::string HeadlessSway::attachKeyboard() {
    // One keyboard for the life of this sway: another test of the same process keeps the first one.
    if (m_keyboard > 0) {
        int status = 0;
        if (waitpid(m_keyboard, &status, WNOHANG) == 0)
            return {};
        m_keyboard = -1;
    }
    g_autofree char* wtype = g_find_program_in_path("wtype");
    if (!wtype)
        return "wtype is not installed";
    // wtype's keyboard lives while it sleeps; the fixture ends it before sway. Its output goes to the
    // runtime folder, not to the test's: a test runner reads the test's output until every holder has
    // closed it, and would wait out the whole hour of a keyboard left behind.
    std::vector<std::string> argv = {wtype, "-s", "3600000"};
    std::vector<std::string> environment = clientEnvironment();
    std::vector<char*> argvPointers = testsupport::nullTerminated(argv);
    std::vector<char*> envPointers = testsupport::nullTerminated(environment);
    std::string logPath = m_runtimeFolder + "/keyboard.log";
    posix::UniqueFd log(g_open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    g_autoptr(GError) error = nullptr;
    GPid pid = 0;
    // wtype gets its own process group like sway, and clientEnvironment's WAYLAND_DISPLAY, so it
    // connects to this sway's socket.
    bool spawned = g_spawn_async_with_fds(nullptr, argvPointers.data(), envPointers.data(),
                                          G_SPAWN_DO_NOT_REAP_CHILD, testsupport::ownGroupEndingWithTheTests,
                                          nullptr, &pid, -1, log.get(), log.get(), &error);
    log.reset();
    if (!spawned)
        return std::string("cannot run wtype: ") + error->message;
    // The pid is kept before waiting, so the destructor stops this wtype even if sway never lists
    // it.
    m_keyboard = pid;

    // Attached once sway lists it: a client started after this finds the seat with a keyboard, and gets
    // the focus as it maps.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string why;
        auto ipc = carbon::SwayIpc::connect(m_ipcSocket, &why);
        auto reply = ipc ? ipc->request(kGetInputs, "", std::chrono::seconds(5), &why) : std::nullopt;
        if (reply) {
            std::string inputs = reply->payload;
            // GET_INPUTS answers in JSON. Removing spaces and newlines lets `"type": "keyboard"`
            // match the compact pattern whatever the formatting.
            std::erase_if(inputs, [](char c) { return c == ' ' || c == '\n'; });
            if (inputs.find(R"("type":"keyboard")") != std::string::npos)
                return {};
        }
        int status = 0;
        // Same reaping as for sway: an ended wtype is cleared from m_keyboard, and its log becomes
        // the error.
        if (waitpid(m_keyboard, &status, WNOHANG) == m_keyboard) {
            m_keyboard = -1;
            g_autofree char* text = nullptr;
            g_file_get_contents(logPath.c_str(), &text, nullptr, nullptr);
            return std::string("wtype stopped: ") + (text ? text : "");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "sway listed no keyboard within 20 s of starting wtype";
}

std::vector<std::string> HeadlessSway::clientEnvironment() const {
    return {"WAYLAND_DISPLAY=" + waylandDisplay(), "XDG_RUNTIME_DIR=" + m_runtimeFolder};
}

std::string HeadlessSway::pressLikeAHand(std::initializer_list<const char*> modifiers, const char* key,
                                         testsupport::Hold hold) const {
    // durationOf turns the Hold choice into milliseconds, and no key is tapped afterwards.
    return pressAndHold(modifiers, key, testsupport::durationOf(hold));
}

std::string HeadlessSway::pressAndHold(std::initializer_list<const char*> modifiers, const char* key,
                                       std::chrono::milliseconds hold) const {
    return runWtype(modifiers, key, hold, nullptr);
}

std::string HeadlessSway::pressInGtk(const char* key, testsupport::Hold hold) const {
    // No modifiers, and Shift_L tapped after the key.
    return runWtype({}, key, testsupport::durationOf(hold), "Shift_L");
}

// Builds one wtype command line. For example, modifiers {"ctrl","alt"}, key "F5" and 100 ms give:
// -M ctrl -s 30 -M alt -s 30 -P F5 -s 100 -p F5 -s 30 -m alt -s 30 -m ctrl.
std::string HeadlessSway::runWtype(std::initializer_list<const char*> modifiers, const char* key,
                                   std::chrono::milliseconds hold, const char* then) const {
    g_autofree char* wtype = g_find_program_in_path("wtype");
    if (!wtype)
        return "wtype is not installed";
    const std::string gap = "30";
    std::vector<std::string> argv = {wtype};
    for (const char* modifier : modifiers)
        argv.insert(argv.end(), {"-M", modifier, "-s", gap});
    argv.insert(argv.end(), {"-P", key, "-s", std::to_string(hold.count()), "-p", key});
    // Iterating in reverse releases the last pressed modifier first.
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
        argv.insert(argv.end(), {"-s", gap, "-m", *it});
    // With `then` set, for example "Shift_L", it adds -s 30 -P Shift_L -s 30 -p Shift_L after
    // everything is released.
    if (then)
        argv.insert(argv.end(), {"-s", gap, "-P", then, "-s", gap, "-p", then});
    // runToEnd uses its 60 s default. A wtype killed at that limit has started but not succeeded,
    // so it reports as "wtype failed" with runToEnd's "still running" text.
    testsupport::ProgramEnd end = testsupport::runToEnd(argv, clientEnvironment());
    if (!end.started)
        return "cannot run wtype: " + end.errors;
    if (!end.succeeded)
        return "wtype failed: " + end.errors;
    return {};
}

// The keyboard goes first, as it is a client of sway. stopProcessGroup skips pids of -1, so
// nothing already reaped or never spawned is signalled. remove_all with an error_code does not
// throw.
HeadlessSway::~HeadlessSway() {
    testsupport::stopProcessGroup(m_keyboard);
    testsupport::stopProcessGroup(m_pid);
    if (!m_runtimeFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_runtimeFolder, ignored);
    }
}
