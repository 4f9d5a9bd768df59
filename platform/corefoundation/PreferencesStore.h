// PreferencesStore.h - the process's cache of preferences domains and their pending changes (internal).
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace cf::prefs {

// What a synchronisation found of a domain file that is not a valid preferences file.
struct DamagedFileReport {
    std::string damagedPath; // empty: nothing to report
    std::string keptPath;    // where it was moved aside; empty while it is left in place
};

// Domains are keyed by the path of their file, so a change of HOME between calls reaches a fresh domain.
// A domain is read from its file on first use; changes go to the cache at once and wait there until
// synchronize() merges them into the file. Safe to call from any thread.
class PreferencesStore {
  public:
    static PreferencesStore& shared();

    // The value (+1), or NULL when absent.
    CFPropertyListRef copyValue(const std::string& path, CFStringRef key);
    // Stores an immutable deep copy; NULL removes the key. A value that is not a property list is ignored.
    void setValue(const std::string& path, CFStringRef key, CFPropertyListRef value);
    // The keys (+1), or NULL when the domain is empty.
    CFArrayRef copyKeyList(const std::string& path);
    // Under an exclusive lock on the domain: rereads the file (without pending changes, only when it is
    // not the version last read), applies this process's pending changes on top and, when there were
    // any, replaces the file atomically (a file that was not a valid domain is
    // first moved aside to "<file>.corrupt"). The cache then holds the merged result. False when the
    // file cannot be read or written; the pending changes are then kept for the next attempt.
    // With setAsideWhenRead a file found not valid is moved aside at once, also when nothing is to be
    // written. `report` (may be null) tells of a file moved aside, and of one left in place the first
    // time this version of it is found.
    bool synchronize(const std::string& path, bool setAsideWhenRead = false,
                     DamagedFileReport* report = nullptr);

    // How many changes were seen in a folder so far, or nothing when that count cannot be trusted now
    // (see runloop::FolderWatch). With it, a synchronisation without changes of its own skips even
    // the look at a file it read once settled, while its folder has not changed since.
    using FolderChangeCount = std::optional<uint64_t> (*)(const std::string& folder);
    void setFolderChangeCount(FolderChangeCount count);

  private:
    // One version of a domain file as stat tells it; any rewrite or rename changes the change time.
    struct FileVersion {
        unsigned long long device = 0;
        unsigned long long inode = 0;
        long long size = 0;
        long long modifiedNanoseconds = 0;
        long long changedNanoseconds = 0;
        bool operator==(const FileVersion&) const = default;
    };

    struct Domain {
        CFRetainPtr<CFMutableDictionaryRef> values;
        // key -> new value, or kCFNull for a removal
        CFRetainPtr<CFMutableDictionaryRef> pending;
        // The file version `values` was read from, kept only once the file had stood unchanged for a
        // while (file times are coarser than the rewrites they would have to tell apart).
        std::optional<FileVersion> readVersion;
        // The damaged file version last reported while left in place, so it is reported once.
        std::optional<FileVersion> reportedDamage;
        // The folder's change count when the file was last found to be `readVersion`.
        std::optional<uint64_t> folderChangesAtRead;
    };

    Domain& loadedDomain(const std::string& path);
    // A synchronisation read a file that is not valid (`damaged` is its version): moves it aside when
    // asked to, else reports it once per version.
    static void noteDamagedFileRead(const std::string& path, Domain& domain,
                                    std::optional<FileVersion> damaged, bool setAside,
                                    DamagedFileReport* report);
    // The file's version, or nothing when it is missing or changed too recently to be told apart.
    static std::optional<FileVersion> settledVersion(const std::string& path);
    // The file's version as stat tells it now, or nothing when it is missing.
    static std::optional<FileVersion> currentVersion(const std::string& path);

    std::mutex m_mutex;
    std::map<std::string, Domain> m_domains;
    FolderChangeCount m_folderChangeCount = nullptr;
};

} // namespace cf::prefs
