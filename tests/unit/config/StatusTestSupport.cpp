// StatusTestSupport.cpp - helpers shared by the launch, installer, login-item and status tests.
#include "StatusTestSupport.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The test's own environment, handed to every program runProgram starts.
extern char** environ;

namespace statustest {

namespace fs = std::filesystem;

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last check after the deadline, so a condition that became true during the final 20 ms
    // sleep still counts as met.
    return condition();
}

fs::path makeProbeApplication(const fs::path& folder, const std::string& name, const std::string& signature,
                              bool withoutProgram) {
    fs::path bundle = folder / (name + ".app");
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>CFBundleExecutable</key><string>" +
                        name + "</string><key>CFBundlePackageType</key><string>APPL</string>";
    if (!signature.empty())
        plist += "<key>CFBundleSignature</key><string>" + signature + "</string>";
    plist += "</dict></plist>\n";
    testsupport::writeFile(bundle / "Contents" / "Info.plist", plist);
    // The MacOS folder is made even when withoutProgram is set, so the bundle keeps its layout and
    // lacks only the executable.
    fs::create_directories(bundle / "Contents" / "MacOS");
    if (!withoutProgram)
        fs::copy_file(LAUNCH_PROBE, bundle / "Contents" / "MacOS" / name,
                      fs::copy_options::overwrite_existing);
    return bundle;
}

std::vector<std::string> probeLines(const fs::path& log) {
    std::vector<std::string> lines;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines, such as one left by a trailing newline, are dropped.
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

std::string probeField(const std::string& line, const std::string& key) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        // A prefix test on one whitespace-separated word: for "pid=42 name=x", key "pid" gives
        // "42", while key "pi" matches nothing because "pi=" does not start "pid=42".
        if (word.rfind(key + "=", 0) == 0)
            return word.substr(key.size() + 1);
    }
    return {};
}

std::vector<pid_t> processesRunning(const fs::path& program) {
    std::vector<pid_t> found;
    struct stat wanted {};
    // A program that cannot be stat'ed gives an empty list.
    if (stat(program.c_str(), &wanted) != 0)
        return found;
    std::error_code error;
    // With the error_code overload, an unreadable /proc yields no entries instead of throwing.
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        // Only all-digit names under /proc are process directories.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        struct stat running {};
        // stat follows the exe link, so matching device and inode finds the file under any path;
        // entries that cannot be stat'ed are skipped.
        if (stat((entry.path() / "exe").c_str(), &running) == 0 && running.st_dev == wanted.st_dev &&
            running.st_ino == wanted.st_ino)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

void killProcessesRunning(const fs::path& program) {
    for (pid_t pid : processesRunning(program))
        kill(pid, SIGKILL);
    // kill only sends the signal, so this waits for the processes to be gone; a timeout is not
    // reported.
    eventually([&] { return processesRunning(program).empty(); });
}

CFRetainPtr<CFURLRef> fileURL(const fs::path& path, bool isDirectory) {
    std::string text = path.string();
    // The created URL is adopted, so the returned pointer owns its one reference.
    return adoptCF(CFURLCreateFromFileSystemRepresentation(nullptr,
                                                           reinterpret_cast<const UInt8*>(text.c_str()),
                                                           static_cast<CFIndex>(text.size()), isDirectory));
}

int runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    // The program path doubles as argv[0].
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all)
        argv.push_back(argument.data());
    // posix_spawn needs a null-terminated argv.
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A signal death maps to 128 plus the signal number, as shells report it: SIGKILL (9) gives
    // 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace statustest
