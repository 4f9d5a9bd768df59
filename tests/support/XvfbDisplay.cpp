// XvfbDisplay.cpp - starts Xvfb with -displayfd and openbox, waits until each is ready, and stops them.
#include "XvfbDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// How long a start may take before the test fails: a guard against a hung server, not a wait.
constexpr auto kStartDeadline = std::chrono::seconds(30);

int millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool programInPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// The environment of the server and window manager: the test's, but with a home of their own, so
// that tests which point HOME and the XDG folders elsewhere (and remove them) do not pull it away.
std::vector<std::string> serverEnvironment(const std::string& home) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string variable = *entry;
        if (variable.rfind("HOME=", 0) != 0 && variable.rfind("XDG_", 0) != 0)
            environment.push_back(variable);
    }
    environment.push_back("HOME=" + home);
    return environment;
}

// Starts a program with its output going to a log file; keepFd (if >= 0) stays open in the child.
pid_t spawn(const std::vector<std::string>& arguments, const std::string& logFile, int keepFd,
            const std::string& home) {
    std::vector<std::string> environment = serverEnvironment(home);
    std::vector<char*> envp;
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = fork();
    if (child != 0)
        return child;
    int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log >= 0) {
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
    }
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0)
        dup2(null, STDIN_FILENO);
    if (keepFd >= 0)
        fcntl(keepFd, F_SETFD, 0);
    // A test program that crashes or is killed takes its display with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
}

// Asks the child to end, and ends it if it has not within two seconds: openbox was seen asleep in its
// main loop minutes after a SIGTERM it had caught (nothing pending, the loop never woken again), which
// kept a test program waiting at exit.
void stop(pid_t& child) {
    if (child <= 0)
        return;
    kill(child, SIGTERM);
    int status = 0;
    for (int waited = 0; waited < 200 && waitpid(child, &status, WNOHANG) == 0; ++waited)
        usleep(10'000);
    if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    child = 0;
}

// Reaps the child if it has ended (and forgets its process ID).
bool exited(pid_t& child) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) != child)
        return false;
    child = 0;
    return true;
}

const char* kOpenboxConfiguration = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <keyboard></keyboard>
  <mouse></mouse>
</openbox_config>
)";

} // namespace

XvfbDisplay& XvfbDisplay::shared(WindowManager windowManager) {
    static std::unique_ptr<XvfbDisplay> display(new XvfbDisplay);
    if (display->ready() && windowManager == WindowManager::openbox && display->m_windowManager == 0)
        display->startWindowManager();
    return *display;
}

bool XvfbDisplay::xvfbInstalled() {
    return programInPath("Xvfb");
}

XvfbDisplay::XvfbDisplay() {
    std::string pattern = (fs::temp_directory_path() / "keyvane-xvfb-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        m_failure = "cannot make a temporary folder";
        return;
    }
    m_folder = pattern;
    startServer();
}

XvfbDisplay::~XvfbDisplay() {
    stop(m_windowManager);
    stop(m_server);
    std::error_code ignored;
    if (!m_folder.empty())
        fs::remove_all(m_folder, ignored);
}

std::string XvfbDisplay::logOf(const std::string& file) const {
    std::ifstream in(m_folder + "/" + file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void XvfbDisplay::startServer() {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        m_failure = "cannot make a pipe";
        return;
    }
    // Xvfb picks a free display number itself and writes it to the descriptor once it accepts clients.
    m_server = spawn({"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-screen", "0", "1280x1024x24",
                      "-nolisten", "tcp", "-noreset"},
                     m_folder + "/xvfb.log", pipeEnds[1], m_folder);
    close(pipeEnds[1]);
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
    while (number.find('\n') == std::string::npos) {
        pollfd readable{pipeEnds[0], POLLIN, 0};
        if (poll(&readable, 1, millisecondsLeft(deadline)) <= 0)
            break;
        char buffer[16];
        ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, static_cast<size_t>(got));
    }
    close(pipeEnds[0]);
    if (number.find('\n') == std::string::npos) {
        m_failure = "Xvfb did not start:\n" + logOf("xvfb.log");
        stop(m_server);
        return;
    }
    number.erase(number.find('\n'));
    m_name = ":" + number;
    setenv("DISPLAY", m_name.c_str(), 1);
    Display* probe = XOpenDisplay(m_name.c_str());
    if (!probe) {
        m_failure = "Xvfb started but " + m_name + " does not accept connections:\n" + logOf("xvfb.log");
        return;
    }
    XCloseDisplay(probe);
}

void XvfbDisplay::startWindowManager() {
    Display* display = XOpenDisplay(m_name.c_str());
    if (!display) {
        m_failure = "cannot connect to " + m_name;
        return;
    }
    Window root = DefaultRootWindow(display);
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom startupDone = XInternAtom(display, "KEYVANE_WINDOW_MANAGER_STARTED", False);
    XSelectInput(display, root, PropertyChangeMask);
    XSync(display, False);

    std::string configuration = m_folder + "/rc.xml";
    std::ofstream(configuration) << kOpenboxConfiguration;
    // openbox names itself on the root early in its start-up but takes windows in only later; it runs
    // the --startup command once it is done, and that command marks the root for us.
    m_windowManager =
        spawn({"openbox", "--sm-disable", "--config-file", configuration, "--startup",
               "xprop -root -f KEYVANE_WINDOW_MANAGER_STARTED 32c -set KEYVANE_WINDOW_MANAGER_STARTED 1"},
              m_folder + "/openbox.log", -1, m_folder);

    auto rootHas = [&](Atom property) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        bool found = XGetWindowProperty(display, root, property, 0, 1, False, AnyPropertyType, &type, &format,
                                        &count, &remaining, &data) == Success &&
                     type != None && count == 1;
        if (data)
            XFree(data);
        return found;
    };
    auto isReady = [&] { return rootHas(check) && rootHas(startupDone); };
    auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
    bool ready = isReady();
    while (!ready && millisecondsLeft(deadline) > 0 && !exited(m_windowManager)) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
        ready = isReady();
        if (ready)
            break;
        // Woken by the property changes; the bounded wait only lets a crashed openbox be noticed.
        pollfd readable{ConnectionNumber(display), POLLIN, 0};
        poll(&readable, 1, std::min(millisecondsLeft(deadline), 1000));
    }
    XCloseDisplay(display);
    if (!ready) {
        m_failure = "openbox did not start:\n" + logOf("openbox.log");
        stop(m_windowManager);
    }
}

} // namespace testsupport
