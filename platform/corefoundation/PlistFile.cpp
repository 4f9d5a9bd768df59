// PlistFile.cpp - property-list files: bounded reads and write-to-temporary-then-rename replacement.
#include "corefoundation/PlistFile.h"

#include <CoreFoundation/CFRetainPtr.h>
#include <Posix/System.h>

#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace cf {
namespace {

// A read error returns false. An early end of file keeps only what was read, so a file that shrank
// after fstat is parsed at its new length, while a file that grew is read only up to the old size.
bool readWhole(int fd, size_t size, std::vector<UInt8>& bytes) {
    bytes.resize(size);
    size_t done = 0;
    while (done < size) {
        auto n = posix::read(fd, bytes.data() + done, size - done);
        if (!n)
            return false;
        if (n.value() == 0)
            break; // shrank while reading: parse what is there, the parser decides
        done += n.value();
    }
    bytes.resize(done);
    return true;
}

// 0, or the errno of the write that failed (EIO for one that wrote nothing).
int writeWhole(int fd, const UInt8* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        auto n = posix::write(fd, bytes + done, size - done);
        if (!n)
            return n.code();
        // A write that reports zero bytes would loop forever, so it ends the loop as EIO.
        if (n.value() == 0)
            return EIO;
        done += n.value();
    }
    return 0;
}

// "prefs.plist" gives ".", "/prefs.plist" gives "/", and "a/b/prefs.plist" gives "a/b".
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mkostemp pattern of writePropertyListFile: "." + name + "." + six letters or digits.
constexpr size_t kTemporarySuffixLength = 6;

// "a/b/prefs.plist" gives "a/b/.prefs.plist.XXXXXX", whose Xs mkostemp replaces. This keeps the
// temporary in the target's folder, so the rename stays within one file system.
std::string temporaryPattern(const std::string& path) {
    return folderOf(path) + "/." + nameOf(path) + "." + std::string(kTemporarySuffixLength, 'X');
}

// Matches only "." + name + "." followed by exactly six letters or digits, so
// ".prefs.plist.ab12CD" matches and ".prefs.plist.old" does not.
bool isTemporaryOf(const std::string& entry, const std::string& name) {
    std::string prefix = "." + name + ".";
    if (entry.size() != prefix.size() + kTemporarySuffixLength ||
        entry.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t index = prefix.size(); index < entry.size(); ++index)
        if (!std::isalnum(static_cast<unsigned char>(entry[index])))
            return false;
    return true;
}

// Makes the rename itself durable.
void syncFolder(const std::string& folder) {
    // A failure to open or sync the folder is ignored, because the write has already taken effect.
    if (auto directory = posix::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
        (void)posix::fsync(directory.value().get());
}

} // namespace

CFPropertyListRef createPropertyListFromFile(const std::string& path, CFOptionFlags mutability,
                                             PlistFileStatus* status) {
    PlistFileStatus ignored;
    // When the caller passed NULL, status goes to a local, so each path below can set it without a
    // check.
    PlistFileStatus& result = status ? *status : ignored;
    auto file = posix::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (!file) {
        int code = file.code();
        // ENOENT and ENOTDIR both mean there is no file at the path; every other open error is
        // Unreadable.
        result = code == ENOENT || code == ENOTDIR ? PlistFileStatus::Missing : PlistFileStatus::Unreadable;
        return nullptr;
    }
    int fd = file.value().get();
    struct stat info {};
    std::vector<UInt8> bytes;
    // The size limit is checked before readWhole allocates, so an oversized file never gets a
    // buffer of its size.
    if (!posix::fstat(fd, info) || !S_ISREG(info.st_mode) ||
        static_cast<unsigned long long>(info.st_size) > kMaxPropertyListFileSize ||
        !readWhole(fd, static_cast<size_t>(info.st_size), bytes)) {
        result = PlistFileStatus::Unreadable;
        return nullptr;
    }
    auto data = adoptCF(CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size())));
    CFPropertyListRef propertyList =
        CFPropertyListCreateWithData(nullptr, data.get(), mutability, nullptr, nullptr);
    result = propertyList ? PlistFileStatus::Read : PlistFileStatus::Invalid;
    return propertyList;
}

int writePropertyListFile(const std::string& path, CFPropertyListRef propertyList,
                          CFPropertyListFormat format) {
    auto data = adoptCF(CFPropertyListCreateData(nullptr, propertyList, format, 0, nullptr));
    if (!data)
        return EINVAL;
    std::string folder = folderOf(path);
    std::string temporary = temporaryPattern(path);
    auto file = posix::mkostemp(temporary, O_CLOEXEC);
    if (!file)
        return file.code();

    struct stat existing {};
    // Keeps the permission bits of a file already at the path, or uses 0600 when there is none.
    // The fchmod is needed because mkostemp creates the file readable by its owner only.
    mode_t mode = posix::stat(path.c_str(), existing) ? (existing.st_mode & 07777) : 0600;
    int fd = file.value().get();
    int failure = posix::fchmod(fd, mode).code();
    if (!failure)
        failure =
            writeWhole(fd, CFDataGetBytePtr(data.get()), static_cast<size_t>(CFDataGetLength(data.get())));
    if (!failure)
        failure = posix::fsync(fd).code();
    // The temporary is closed on every path, but a close error counts only when nothing failed
    // before it.
    int closed = posix::close(file.value()).code();
    if (!failure)
        failure = closed;
    if (!failure)
        failure = posix::rename(temporary.c_str(), path.c_str()).code();
    // Any failure, a failed rename included, removes the temporary and leaves the old file at the
    // path as it was.
    if (failure) {
        (void)posix::unlink(temporary.c_str());
        return failure;
    }
    syncFolder(folder);
    return 0;
}

int removeAbandonedTemporaries(const std::string& path) {
    std::string folder = folderOf(path);
    std::string name = nameOf(path);
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return 0;
    int removed = 0;
    while (dirent* entry = ::readdir(directory)) {
        // Entries are matched by name, and lstat then lets only regular files be unlinked, never
        // symlinks or folders. Only successful unlinks are counted, and a folder that cannot be
        // opened counts zero.
        if (!isTemporaryOf(entry->d_name, name))
            continue;
        std::string temporary = folder + "/" + entry->d_name;
        struct stat info {};
        if (posix::lstat(temporary.c_str(), info) && S_ISREG(info.st_mode) &&
            posix::unlink(temporary.c_str()))
            ++removed;
    }
    ::closedir(directory);
    return removed;
}

} // namespace cf
