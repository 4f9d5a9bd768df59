// FolderWatch.h - names added to or taken from a folder, followed from the main loop (internal C++ API).
//
// For code on the main thread that asks the file system about the same names in one folder over and
// over (a hot key asks whether a port is served on every press) and may answer from what it learned
// before while nothing has changed there.
#pragma once

#include <Posix/UniqueFd.h>

#include <cstdint>
#include <optional>
#include <string>

namespace runloop {

// Follows one folder with inotify from the main loop. The watch is served at a priority above every
// run-loop source, so a change made before the loop last polled is counted before anything that same
// poll woke up is served. The folder's own path is taken to stay: the folder itself removed or moved
// away ends the watch (never current again), a folder above it renamed is not seen.
class FolderWatch {
  public:
    // The watch of the folder, made on first use; nullptr off the loop's thread (outside an iteration
    // of the main loop) or when the folder cannot be watched, then or on an earlier try.
    static FolderWatch* forFolder(const std::string& folder);

    // How many changes have been counted: names made, removed, renamed in or out, files written.
    uint64_t changes() const { return m_changes; }

    // Whether changes() is complete as of the main loop's last poll: only while the main loop serves
    // a source on this thread, after a poll that found nothing pending for the watch.
    bool current() const;

    // The folder's changes() when they are current, else nothing (no watch, or not now).
    static std::optional<uint64_t> currentChangesOf(const std::string& folder);

    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

  private:
    FolderWatch() = default;
    friend struct FolderWatchAccess;

    posix::UniqueFd m_fd;
    uint64_t m_changes = 0;
    bool m_quietAtPoll = false;
    bool m_ended = false;
};

} // namespace runloop
