// HeadlessKWin.cpp - a dbus-daemon and kwin_wayland started through GLib's spawn, each in a process group
// of its own, stopped with it (and ending with the test process if it dies first); keys pressed through
// org_kde_kwin_fake_input by a program of the tests'.
#include "HeadlessKWin.h"
#include "ProgramRun.h"

#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The test process (root) talks to a bus that "nobody" runs: anyone may connect.
const char* const kBusConfiguration =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:path=@BUS@</listen>\n"
    "  <auth>EXTERNAL</auth>\n"
    "  <policy context=\"default\">\n"
    "    <allow user=\"*\"/>\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

bool kwinServes(const std::string& address) {
    // A message-bus connection says hello to the daemon, which the NameHasOwner calls need. A
    // failed connection returns false, so the caller's loop simply tries again.
    g_autoptr(GDBusConnection) bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!bus)
        return false;
    for (const char* name : {"org.kde.KWin", "org.kde.kglobalaccel"}) {
        // Each call waits at most 2000 ms. An error reply leaves owned FALSE, which counts as the
        // name not being owned.
        g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
            nullptr);
        gboolean owned = FALSE;
        if (reply)
            g_variant_get(reply, "(b)", &owned);
        if (!owned)
            return false;
    }
    // KWin takes its names before it has made every object; scripting is among the last.
    g_autoptr(GVariant) scripting =
        g_dbus_connection_call_sync(bus, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                    "isScriptLoaded", g_variant_new("(s)", "keyvane-readiness"),
                                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    // Only whether any answer came matters, not its boolean: a reply shows that /Scripting exists,
    // whichever script name is asked about.
    return scripting != nullptr;
}

} // namespace

// Each early return leaves m_started false. m_why is set here, or by spawn when a start fails.
HeadlessKWin::HeadlessKWin() {
    g_autofree char* kwin = g_find_program_in_path("kwin_wayland");
    g_autofree char* daemon = g_find_program_in_path("dbus-daemon");
    if (!kwin || !daemon) {
        m_why = kwin ? "dbus-daemon is not installed" : "kwin_wayland is not installed";
        return;
    }
    g_autofree char* folder = g_dir_make_tmp("keyvane-kwin-XXXXXX", nullptr);
    m_runtimeFolder = folder;
    std::string busSocket = m_runtimeFolder + "/bus";
    m_busAddress = "unix:path=" + busSocket;
    std::string configuration = kBusConfiguration;
    // Swaps the one placeholder, 5 characters long, for the socket path.
    configuration.replace(configuration.find("@BUS@"), 5, busSocket);
    std::string configurationPath = m_runtimeFolder + "/bus.conf";
    // Debian's kwin_wayland carries a file capability (cap_sys_resource) that a container's bounding set
    // may lack, and then exec fails with EPERM; a copy carries none, and KWin runs without it.
    std::string kwinCopy = m_runtimeFolder + "/kwin_wayland";
    g_autofree char* kwinBytes = nullptr;
    gsize kwinSize = 0;
    // The chain stops at the first failing step. The modes 0755 and 0644 let the children read the
    // files when, as root, they run as "nobody".
    if (!g_file_set_contents(configurationPath.c_str(), configuration.c_str(), -1, nullptr) ||
        !g_file_get_contents(kwin, &kwinBytes, &kwinSize, nullptr) ||
        !g_file_set_contents(kwinCopy.c_str(), kwinBytes, gssize(kwinSize), nullptr) ||
        g_chmod(kwinCopy.c_str(), 0755) != 0 || g_chmod(configurationPath.c_str(), 0644) != 0) {
        m_why = "cannot prepare the runtime folder";
        return;
    }
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        // Hands the runtime folder to "nobody", so the bus and KWin, run as that user, can create
        // their sockets and logs there.
        if (!nobody || chown(m_runtimeFolder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            m_why = "running as root without a user \"nobody\" to start KWin as";
            return;
        }
    }
    // The children get only these variables, none of the test process's own environment.
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "HOME=" + m_runtimeFolder,
                                            "XDG_RUNTIME_DIR=" + m_runtimeFolder};
    // The bus starts first because KWin needs its address. --nofork keeps the daemon itself as the
    // spawned process, so its pid is the one tracked.
    m_bus = spawn({daemon, "--nofork", "--config-file=" + configurationPath}, environment, "bus.log");
    if (m_bus <= 0)
        return;
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + m_busAddress);
    // The fake input protocol, which the tests press keys through, is otherwise given only to programs
    // whose desktop file names it.
    environment.push_back("KWIN_WAYLAND_NO_PERMISSION_CHECKS=1");
    // The virtual backend gives one 1024×768 output. Clients find the socket by the name
    // kWaylandDisplay under XDG_RUNTIME_DIR.
    m_kwin = spawn({kwinCopy, "--virtual", "--no-lockscreen", "--width", "1024", "--height", "768",
                    "--socket", kWaylandDisplay},
                   environment, "kwin.log");
    if (m_kwin <= 0)
        return;

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 50 ms for up to 30 s, opening a new connection on each try.
    while (std::chrono::steady_clock::now() < deadline) {
        if (kwinServes(m_busAddress)) {
            m_started = true;
            return;
        }
        int status = 0;
        // With WNOHANG, KWin is reaped only if it has already ended. m_kwin becomes -1 so that the
        // destructor leaves the reaped pid alone, and the log is kept in m_why.
        if (waitpid(m_kwin, &status, WNOHANG) == m_kwin) {
            m_kwin = -1;
            g_autofree char* text = nullptr;
            g_file_get_contents((m_runtimeFolder + "/kwin.log").c_str(), &text, nullptr, nullptr);
            m_why = std::string("KWin stopped: ") + (text ? text : "");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_why = "KWin did not serve kglobalaccel within 30 s";
}

std::vector<std::string> HeadlessKWin::asKWinsUser() {
    if (geteuid() != 0)
        return {};
    const passwd* nobody = getpwnam("nobody");
    g_autofree char* setpriv = g_find_program_in_path("setpriv");
    if (!nobody || !setpriv)
        return {};
    // --pdeathsig=TERM ends the child when its parent goes, and "--" ends setpriv's own options.
    // When not root the prefix is empty and the command runs as it is.
    return {setpriv,
            "--reuid=" + std::to_string(nobody->pw_uid),
            "--regid=" + std::to_string(nobody->pw_gid),
            "--clear-groups",
            "--pdeathsig=TERM",
            "--"};
}

pid_t HeadlessKWin::spawn(const std::vector<std::string>& command,
                          const std::vector<std::string>& environment, const std::string& logName) {
    std::vector<std::string> argv = asKWinsUser();
    if (geteuid() == 0 && argv.empty()) {
        m_why = "running as root without a user \"nobody\" and setpriv to start KWin as";
        return -1;
    }
    // As root the line reads setpriv, its options, "--", then the command.
    argv.insert(argv.end(), command.begin(), command.end());
    std::vector<std::string> env = environment;
    // These pointer arrays end with a null pointer and point into argv and env, which must outlive
    // the spawn call.
    std::vector<char*> argvPointers = testsupport::nullTerminated(argv);
    std::vector<char*> envPointers = testsupport::nullTerminated(env);
    std::string logPath = m_runtimeFolder + "/" + logName;
    // Standard output and error both go to the log. If the open fails, log is -1 and the child's
    // output is inherited from this process.
    int log = g_open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    g_autoptr(GError) error = nullptr;
    GPid pid = 0;
    // G_SPAWN_DO_NOT_REAP_CHILD keeps the pid for waitpid in the constructor and for stopping the
    // group later. The setup function runs in the child before exec.
    bool spawned = g_spawn_async_with_fds(m_runtimeFolder.c_str(), argvPointers.data(), envPointers.data(),
                                          G_SPAWN_DO_NOT_REAP_CHILD, testsupport::ownGroupEndingWithTheTests,
                                          nullptr, &pid, -1, log, log, &error);
    // Closes this process's copy of the log descriptor once the child holds its own.
    if (log >= 0)
        close(log);
    if (!spawned) {
        m_why = "cannot start " + command.front() + ": " + error->message;
        return -1;
    }
    return pid;
}

std::vector<std::string> HeadlessKWin::clientEnvironment() const {
    return {std::string("WAYLAND_DISPLAY=") + kWaylandDisplay, "XDG_RUNTIME_DIR=" + m_runtimeFolder,
            "DBUS_SESSION_BUS_ADDRESS=" + m_busAddress};
}

std::string HeadlessKWin::pressLikeAHand(std::initializer_list<int> modifiers, int key,
                                         testsupport::Hold hold) const {
    return pressAndHold(modifiers, key, testsupport::durationOf(hold));
}

std::string HeadlessKWin::pressAndHold(std::initializer_list<int> modifiers, int key,
                                       std::chrono::milliseconds hold) const {
    // Runs as "nobody" when root, like KWin. For example, a hold of 100 ms, key 63 and one
    // modifier 29 give the arguments "100" "63" "29" after the program's path.
    std::vector<std::string> argv = asKWinsUser();
    argv.insert(argv.end(), {KEYVANE_KWIN_FAKE_KEYS, std::to_string(hold.count()), std::to_string(key)});
    for (int modifier : modifiers)
        argv.push_back(std::to_string(modifier));
    testsupport::ProgramEnd end = testsupport::runToEnd(argv, clientEnvironment());
    // A program that could not start and one that ended without success are reported separately,
    // each with its error text.
    if (!end.started)
        return "cannot press keys: " + end.errors;
    if (!end.succeeded)
        return "pressing keys failed: " + end.errors;
    return {};
}

HeadlessKWin::~HeadlessKWin() {
    // Stops KWin before the bus it depends on, then removes the runtime folder, ignoring errors.
    // The folder name is empty when the folder was never made.
    testsupport::stopProcessGroup(m_kwin);
    testsupport::stopProcessGroup(m_bus);
    if (!m_runtimeFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_runtimeFolder, ignored);
    }
}
