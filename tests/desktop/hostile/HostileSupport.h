// HostileSupport.h - the processes the hostile-peer tests talk to: the agent, the helper inside a GTK
// application, and the agent's Apple-event port, with their standard error kept for reading.
#pragma once

#include "AgentDesktopSupport.h"
#include "RawPort.h"
#include "SelectionAppProcess.h"

#include <AE/AppleEvents.h>
#include <Carbon/Processes.h>

#include <memory>
#include <string>

namespace hostile {

constexpr const char* kControlPortName = "QuenwickKeyvaneAgent32Port";

// The port on which a process receives Apple events from others.
inline std::string appleEventPortOf(pid_t pid) {
    return "macplatform.AppleEvents." + std::to_string(pid);
}

// The helper's port name for a process: its Process Manager name and both serial-number halves.
std::string helperPortNameOf(pid_t pid);

// A flattened Apple event of the class and ID, addressed to `pid`, in a frame of the Apple-event port.
std::string appleEventFrame(AEEventClass eventClass, AEEventID eventID, pid_t pid);

// The lines of `log` that contain both texts.
size_t linesWith(const std::string& log, const std::string& first, const std::string& second);

// The test GTK application with the helper loaded, its standard error going to a file.
class HelperApplication {
  public:
    explicit HelperApplication(const std::filesystem::path& errorLog);
    quillpicktest::SelectionAppProcess& process() { return *m_process; }
    std::string errors() const;
    // Waits until the application runs and its helper serves its port; false when it never does.
    bool waitUntilServing();
    const std::string& portName() const { return m_portName; }

  private:
    std::filesystem::path m_errorLog;
    std::unique_ptr<quillpicktest::SelectionAppProcess> m_process;
    std::string m_portName;
};

// Opens a served port's socket to a process of another user for as long as it lives: an O_PATH
// descriptor of the socket file (to connect through without passing the folders above), one of the
// ports folder, and the socket file made writable for others, as the kernel wants before a connect.
// The private ports folder itself stays as it is.
class ExposedSocket {
  public:
    explicit ExposedSocket(const std::string& portName);
    ~ExposedSocket();
    ExposedSocket(const ExposedSocket&) = delete;
    ExposedSocket& operator=(const ExposedSocket&) = delete;

    bool ready() const { return m_socketFd >= 0 && m_folderFd >= 0; }
    int socketFd() const { return m_socketFd; }
    int folderFd() const { return m_folderFd; }
    const std::string& fileName() const { return m_fileName; }

  private:
    std::string m_path;
    std::string m_fileName;
    unsigned m_oldMode = 0;
    int m_socketFd = -1;
    int m_folderFd = -1;
};

} // namespace hostile
