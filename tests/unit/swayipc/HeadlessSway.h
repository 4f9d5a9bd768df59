// HeadlessSway.h - a sway without screens or input devices for one test program, in a private runtime
// folder; as root (which sway refuses) it runs as the user "nobody".
#pragma once

#include <string>
#include <sys/types.h>

class HeadlessSway {
  public:
    // Starts sway with the given configuration text and waits until its IPC answers. started() tells
    // whether it did; why() says why not (sway not installed, no answer in time).
    explicit HeadlessSway(const std::string& configuration);
    ~HeadlessSway();
    HeadlessSway(const HeadlessSway&) = delete;
    HeadlessSway& operator=(const HeadlessSway&) = delete;

    bool started() const { return m_started; }
    const std::string& why() const { return m_why; }
    const std::string& ipcSocket() const { return m_ipcSocket; }
    const std::string& runtimeFolder() const { return m_runtimeFolder; }
    // The name of the Wayland socket sway chose in the runtime folder ("wayland-1"), empty without one.
    std::string waylandDisplay() const;

  private:
    std::string m_runtimeFolder;
    std::string m_ipcSocket;
    std::string m_why;
    pid_t m_pid = -1;
    bool m_started = false;
};
