// HostileSupport.cpp - port names, Apple-event frames, the helper's application and exposed sockets.
#include "HostileSupport.h"

#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <vector>

namespace hostile {

// Returns an empty string when the pid has no process serial number, when its name cannot be
// copied, or when the name does not fit the 512-byte buffer as UTF-8. Otherwise it joins the name
// and both serial halves, so a process named "gedit" with halves 0 and 42 gives "Quillpick for
// gedit-0_42".
std::string helperPortNameOf(pid_t pid) {
    ProcessSerialNumber psn = {0, 0};
    if (GetProcessForPID(pid, &psn) != noErr)
        return {};
    CFStringRef name = nullptr;
    if (CopyProcessName(&psn, &name) != noErr)
        return {};
    auto processName = adoptCF(name);
    char buffer[512];
    if (!CFStringGetCString(processName.get(), buffer, sizeof buffer, kCFStringEncodingUTF8))
        return {};
    return "Quillpick for " + std::string(buffer) + "-" + std::to_string(psn.highLongOfPSN) + "_" +
           std::to_string(psn.lowLongOfPSN);
}

std::string appleEventFrame(AEEventClass eventClass, AEEventID eventID, pid_t pid) {
    // Both descriptors start as null descriptors so they can be disposed on every path, including
    // when creating the target or the event fails.
    AEAddressDesc target{typeNull, nullptr};
    AppleEvent event{typeNull, nullptr};
    std::string flat;
    if (AECreateDesc(typeKernelProcessID, &pid, sizeof pid, &target) == noErr &&
        AECreateAppleEvent(eventClass, eventID, &target, kAutoGenerateReturnID, kAnyTransactionID, &event) ==
            noErr) {
        // The string is sized by the flattened size first, so AEFlattenDesc writes straight into
        // its storage.
        flat.resize(size_t(AESizeOfFlattenedDesc(&event)));
        Size written = 0;
        if (AEFlattenDesc(&event, flat.data(), Size(flat.size()), &written) != noErr)
            flat.clear();
        // Trims the payload to the count the flattening reported. When the target or event could
        // not be made, the payload stays empty and the frame still goes out with the data flag
        // set.
        flat.resize(size_t(written));
    }
    AEDisposeDesc(&event);
    AEDisposeDesc(&target);
    return frame(kRequest | kWantsReply | kHasData, 'aevt', flat);
}

// Each matching line adds the bool as 0 or 1. An empty `first` or `second` is found in every line,
// so it matches everything.
size_t linesWith(const std::string& log, const std::string& first, const std::string& second) {
    std::istringstream lines(log);
    size_t count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.find(first) != std::string::npos && line.find(second) != std::string::npos;
    return count;
}

// Standard error is redirected only around the launch: the child takes descriptor 2 as it is when
// it starts. O_TRUNC empties the log of an earlier run, and if the file cannot be opened the child
// inherits the test's own standard error.
HelperApplication::HelperApplication(const std::filesystem::path& errorLog) : m_errorLog(errorLog) {
    // The application inherits standard error: point it at the file while it starts.
    int saved = dup(STDERR_FILENO);
    int file = open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file >= 0) {
        dup2(file, STDERR_FILENO);
        close(file);
    }
    // This must be constructed between the two dup2 calls, or the child would write to the wrong
    // standard error.
    m_process = std::make_unique<quillpicktest::SelectionAppProcess>();
    if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
}

std::string HelperApplication::errors() const {
    return std::filesystem::exists(m_errorLog) ? testsupport::readFile(m_errorLog) : "";
}

// The process must print "active" as its first line before its port name is worked out. The port
// then counts as served once a connection succeeds, and that probe connection is closed at once.
bool HelperApplication::waitUntilServing() {
    if (!m_process->running() || m_process->nextLine() != "active")
        return false;
    m_portName = helperPortNameOf(m_process->pid());
    if (m_portName.empty())
        return false;
    return agentdesktop::eventually([&] {
        int fd = connectToPort(m_portName);
        if (fd >= 0)
            close(fd);
        return fd >= 0;
    });
}

ExposedSocket::ExposedSocket(const std::string& portName) : m_path(socketPathOf(portName)) {
    if (m_path.empty())
        return;
    std::filesystem::path path(m_path);
    m_fileName = path.filename().string();
    struct stat info {};
    if (stat(m_path.c_str(), &info) != 0)
        return;
    // The 07777 mask keeps the permission and special bits and drops the file-type bits, so the
    // destructor's chmod receives only mode bits.
    m_oldMode = info.st_mode & 07777;
    chmod(m_path.c_str(), 0666);
    // Both descriptors are O_PATH, so they name the socket file and its folder without granting
    // reads or writes. ready() needs both to be open.
    m_socketFd = open(m_path.c_str(), O_PATH | O_CLOEXEC);
    m_folderFd = open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

ExposedSocket::~ExposedSocket() {
    if (m_socketFd >= 0)
        close(m_socketFd);
    if (m_folderFd >= 0)
        close(m_folderFd);
    // m_oldMode stays 0 when the path was empty or stat failed, and in that case nothing is
    // restored.
    if (!m_path.empty() && m_oldMode)
        chmod(m_path.c_str(), m_oldMode);
}

} // namespace hostile
