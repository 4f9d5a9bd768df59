// PreferencesStore.h - the process's cache of preferences domains and their pending changes (internal).
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace cf::prefs {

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
    bool synchronize(const std::string& path);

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
    };

    Domain& loadedDomain(const std::string& path);
    // The file's version, or nothing when it is missing or changed too recently to be told apart.
    static std::optional<FileVersion> settledVersion(const std::string& path);

    std::mutex m_mutex;
    std::map<std::string, Domain> m_domains;
};

} // namespace cf::prefs
