// FileRefs.cpp - the process-wide path table behind FSRefs, and FSRef encoding.
#include "carbon/FileRefs.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace carbon {

namespace {

constexpr UInt32 kRefMagic = 0x46535266; // "FSRf"

// What the 80 opaque bytes hold: a magic, the table index and a hash of the path, so that bytes
// that were never a reference (or come from another process) are refused instead of misread.
struct RefLayout {
    UInt32 magic;
    UInt32 index;
    UInt64 pathHash;
};
static_assert(sizeof(RefLayout) <= sizeof(FSRef));

class PathTable {
  public:
    UInt32 intern(const std::string& path) {
        std::lock_guard lock(m_mutex);
        auto found = m_indexes.find(path);
        if (found != m_indexes.end())
            return found->second;
        auto index = static_cast<UInt32>(m_paths.size());
        m_paths.push_back(path);
        m_indexes.emplace(path, index);
        return index;
    }

    std::optional<std::string> lookup(UInt32 index) const {
        std::lock_guard lock(m_mutex);
        if (index >= m_paths.size())
            return std::nullopt;
        return m_paths[index];
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_paths;
    std::unordered_map<std::string, UInt32> m_indexes;
};

PathTable& pathTable() {
    static PathTable* table = new PathTable; // never destroyed: refs may be used during exit
    return *table;
}

UInt64 hashPath(const std::string& path) {
    return std::hash<std::string>{}(path) ^ 0x9e3779b97f4a7c15ULL;
}

} // namespace

std::string normalizedPath(const std::string& path) {
    std::filesystem::path absolute(path);
    if (absolute.is_relative()) {
        std::error_code ignored;
        absolute = std::filesystem::current_path(ignored) / absolute;
    }
    std::string normal = absolute.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

void makeRef(const std::string& path, FSRef* ref) {
    RefLayout layout{kRefMagic, pathTable().intern(path), hashPath(path)};
    std::memset(ref, 0, sizeof *ref);
    std::memcpy(ref->hidden, &layout, sizeof layout);
}

std::optional<std::string> pathOfRef(const FSRef* ref) {
    if (!ref)
        return std::nullopt;
    RefLayout layout;
    std::memcpy(&layout, ref->hidden, sizeof layout);
    if (layout.magic != kRefMagic)
        return std::nullopt;
    auto path = pathTable().lookup(layout.index);
    if (!path || hashPath(*path) != layout.pathHash)
        return std::nullopt;
    return path;
}

bool statItem(const std::string& path, struct stat* info) {
    return ::stat(path.c_str(), info) == 0 || ::lstat(path.c_str(), info) == 0;
}

OSErr statusForErrno(int error) {
    switch (error) {
    case ENOENT:
        return fnfErr;
    case ENOTDIR:
        return dirNFErr;
    case EACCES:
    case EPERM:
    case EROFS:
        return permErr;
    case ENOMEM:
        return memFullErr;
    default:
        return ioErr;
    }
}

} // namespace carbon
