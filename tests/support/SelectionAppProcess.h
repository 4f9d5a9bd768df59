// SelectionAppProcess.h - the test GTK application, started with the helper module and driven line by line.
#pragma once

#include <string>
#include <sys/types.h>

namespace quillpicktest {

// Starts the application on the current DISPLAY with GTK_MODULES naming the helper (or without it, so that
// only the window system's selection can tell its text); commands go to its standard input, its answers
// come from its standard output. Ends it (end of input) when destroyed.
class SelectionAppProcess {
  public:
    enum class Helper { loaded, absent };
    explicit SelectionAppProcess(Helper helper = Helper::loaded);
    ~SelectionAppProcess();
    SelectionAppProcess(const SelectionAppProcess&) = delete;
    SelectionAppProcess& operator=(const SelectionAppProcess&) = delete;

    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // The next line the application writes; empty when it ends or stays silent for a long while.
    std::string nextLine();
    // Sends one command and returns the application's answer to it.
    std::string command(const std::string& line);

  private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffered;
};

} // namespace quillpicktest
