// PreferencesStore.cpp - lazy domain cache, pending changes and the locked read-merge-write synchronisation.
#include "corefoundation/PreferencesStore.h"

#include "corefoundation/CFRuntime.h"
#include "corefoundation/PlistFile.h"

#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFString.h>
#include <Posix/System.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace cf::prefs {
namespace {

CFMutableDictionaryRef createEmptyDictionary() {
    return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                     &kCFTypeDictionaryValueCallBacks);
}

// The dictionary at the root of the domain file: empty when the file is missing or not a valid domain.
// status tells which.
CFMutableDictionaryRef readDomainFile(const std::string& path, PlistFileStatus& status) {
    auto root = adoptCF(createPropertyListFromFile(path, kCFPropertyListImmutable, &status));
    if (status == PlistFileStatus::Read && !cf::isType(root.get(), CFDictionaryGetTypeID()))
        status = PlistFileStatus::Invalid;
    if (status != PlistFileStatus::Read)
        return createEmptyDictionary();
    return CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(root.get()));
}

void applyChange(const void* key, const void* value, void* context) {
    auto values = static_cast<CFMutableDictionaryRef>(context);
    if (value == kCFNull)
        CFDictionaryRemoveValue(values, key);
    else
        CFDictionarySetValue(values, key, value);
}

bool makeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        auto made = posix::mkdir(folder.c_str(), 0700);
        if (!made && made.code() != EEXIST)
            return false;
    }
    return true;
}

// Keeps the unreadable domain for the user to recover, under the first free "<file>.corrupt[.N]";
// answers that path, or nothing when the file could not be moved.
std::optional<std::string> moveAside(const std::string& path) {
    std::string target = path + ".corrupt";
    struct stat ignored {};
    for (int n = 1; posix::lstat(target.c_str(), ignored).ok(); ++n) {
        if (n > 1000)
            return std::nullopt;
        target = path + ".corrupt." + std::to_string(n);
    }
    if (!posix::rename(path.c_str(), target.c_str()))
        return std::nullopt;
    std::fprintf(stderr, "CFPreferences: %s is not a valid preferences file; moved to %s\n", path.c_str(),
                 target.c_str());
    return target;
}

// An exclusive lock on "<file>.lock", held for the life of the object. Readers never take it: the file
// is only ever replaced by a rename, so a read sees one whole version.
class DomainLock {
  public:
    explicit DomainLock(const std::string& path) {
        auto file = posix::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (!file)
            return;
        for (;;) {
            auto locked = posix::flock(file.value().get(), LOCK_EX);
            if (locked) {
                m_file = file.releaseValue(); // closing it releases the lock
                return;
            }
            if (locked.code() != EINTR)
                return;
        }
    }
    bool held() const { return static_cast<bool>(m_file); }

  private:
    posix::UniqueFd m_file;
};

// A file modified this recently may be rewritten within the same tick of the file clock (a few
// milliseconds) without its times changing; its version is not trusted to tell.
constexpr long long kSettledNanoseconds = 200'000'000;

long long nanoseconds(const timespec& time) {
    return static_cast<long long>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

std::optional<PreferencesStore::FileVersion> PreferencesStore::currentVersion(const std::string& path) {
    struct stat info {};
    if (!posix::stat(path.c_str(), info))
        return std::nullopt;
    return FileVersion{static_cast<unsigned long long>(info.st_dev),
                       static_cast<unsigned long long>(info.st_ino), static_cast<long long>(info.st_size),
                       nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

std::optional<PreferencesStore::FileVersion> PreferencesStore::settledVersion(const std::string& path) {
    std::optional<FileVersion> current = currentVersion(path);
    if (!current)
        return std::nullopt;
    FileVersion version = *current;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    long long newest = std::max(version.modifiedNanoseconds, version.changedNanoseconds);
    if (nanoseconds(now) - newest < kSettledNanoseconds)
        return std::nullopt;
    return version;
}

PreferencesStore& PreferencesStore::shared() {
    // Never destroyed: other static destructors may still use preferences.
    static auto* store = new PreferencesStore;
    return *store;
}

PreferencesStore::Domain& PreferencesStore::loadedDomain(const std::string& path) {
    Domain& domain = m_domains[path];
    if (!domain.values) {
        PlistFileStatus status;
        domain.values = adoptCF(readDomainFile(path, status));
        domain.pending = adoptCF(createEmptyDictionary());
    }
    return domain;
}

void PreferencesStore::setFolderChangeCount(FolderChangeCount count) {
    std::lock_guard lock(m_mutex);
    m_folderChangeCount = count;
}

CFPropertyListRef PreferencesStore::copyValue(const std::string& path, CFStringRef key) {
    std::lock_guard lock(m_mutex);
    CFTypeRef value = CFDictionaryGetValue(loadedDomain(path).values.get(), key);
    return value ? CFRetain(value) : nullptr;
}

void PreferencesStore::setValue(const std::string& path, CFStringRef key, CFPropertyListRef value) {
    auto keyCopy = adoptCF(CFStringCreateCopy(nullptr, key));
    CFRetainPtr<CFTypeRef> stored;
    if (value) {
        stored = adoptCF(CFPropertyListCreateDeepCopy(nullptr, value, kCFPropertyListImmutable));
        if (!stored || !CFPropertyListIsValid(stored.get(), kCFPropertyListXMLFormat_v1_0))
            return;
    }
    std::lock_guard lock(m_mutex);
    Domain& domain = loadedDomain(path);
    applyChange(keyCopy.get(), stored ? stored.get() : kCFNull, domain.values.get());
    CFDictionarySetValue(domain.pending.get(), keyCopy.get(), stored ? stored.get() : kCFNull);
}

CFArrayRef PreferencesStore::copyKeyList(const std::string& path) {
    std::lock_guard lock(m_mutex);
    CFDictionaryRef values = loadedDomain(path).values.get();
    CFIndex count = CFDictionaryGetCount(values);
    if (count == 0)
        return nullptr;
    std::vector<const void*> keys(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(values, keys.data(), nullptr);
    return CFArrayCreate(nullptr, keys.data(), count, &kCFTypeArrayCallBacks);
}

bool PreferencesStore::synchronize(const std::string& path, bool setAsideWhenRead,
                                   DamagedFileReport* report) {
    std::lock_guard lock(m_mutex);
    Domain& domain = loadedDomain(path);
    PlistFileStatus status;
    if (CFDictionaryGetCount(domain.pending.get()) == 0) {
        // The agent synchronises on every hot key; a file that has not changed is not parsed again,
        // nor looked at while its folder saw no change since it was found unchanged.
        std::optional<uint64_t> changes;
        if (m_folderChangeCount) {
            auto slash = path.rfind('/');
            changes =
                m_folderChangeCount(slash == std::string::npos ? std::string(".") : path.substr(0, slash));
        }
        if (changes && domain.readVersion && domain.folderChangesAtRead == changes)
            return true;
        std::optional<FileVersion> version = settledVersion(path);
        if (version && domain.readVersion == version) {
            domain.folderChangesAtRead = changes;
            return true;
        }
        std::optional<FileVersion> damaged = currentVersion(path);
        auto values = adoptCF(readDomainFile(path, status));
        if (status == PlistFileStatus::Unreadable)
            return false;
        domain.values = std::move(values);
        domain.readVersion = status == PlistFileStatus::Read ? version : std::nullopt;
        domain.folderChangesAtRead = domain.readVersion ? changes : std::nullopt;
        if (status == PlistFileStatus::Invalid)
            noteDamagedFileRead(path, domain, damaged, setAsideWhenRead, report);
        return true;
    }

    if (!makeFolders(path))
        return false;
    DomainLock fileLock(path);
    if (!fileLock.held())
        return false;
    // A writer killed mid-write left its temporary; with the lock held no other write is under way.
    removeAbandonedTemporaries(path);
    auto merged = adoptCF(readDomainFile(path, status));
    if (status == PlistFileStatus::Unreadable)
        return false;
    if (status == PlistFileStatus::Invalid) {
        std::optional<std::string> kept = moveAside(path);
        if (!kept)
            return false;
        if (report)
            *report = {path, *kept};
    }
    CFDictionaryApplyFunction(domain.pending.get(), applyChange, merged.get());
    if (int error = writePropertyListFile(path, merged.get()); error != 0) {
        std::fprintf(stderr, "CFPreferences: cannot write %s: %s\n", path.c_str(), std::strerror(error));
        return false;
    }
    domain.values = std::move(merged);
    domain.readVersion = std::nullopt;
    domain.folderChangesAtRead = std::nullopt;
    CFDictionaryRemoveAllValues(domain.pending.get());
    return true;
}

void PreferencesStore::noteDamagedFileRead(const std::string& path, Domain& domain,
                                           std::optional<FileVersion> damaged, bool setAside,
                                           DamagedFileReport* report) {
    if (setAside) {
        // Under the lock a writer's replacement is over; only a file still damaged is moved.
        DomainLock fileLock(path);
        PlistFileStatus status;
        if (fileLock.held()) {
            auto ignored = adoptCF(readDomainFile(path, status));
            if (status != PlistFileStatus::Invalid)
                return; // replaced meanwhile: the next synchronisation reads the new file
            if (std::optional<std::string> kept = moveAside(path)) {
                domain.reportedDamage = std::nullopt;
                if (report)
                    *report = {path, *kept};
                return;
            }
        }
    }
    if (!damaged || domain.reportedDamage == damaged)
        return;
    domain.reportedDamage = damaged;
    if (report)
        *report = {path, {}};
}

} // namespace cf::prefs
