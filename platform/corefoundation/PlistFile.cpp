// PlistFile.cpp - property-list files: bounded reads and write-to-temporary-then-rename replacement.
#include "corefoundation/PlistFile.h"

#include <CoreFoundation/CFRetainPtr.h>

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

// Closes the descriptor on every exit path.
struct FileDescriptor {
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int fd;
};

bool readWhole(int fd, size_t size, std::vector<UInt8>& bytes) {
    bytes.resize(size);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, bytes.data() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break; // shrank while reading: parse what is there, the parser decides
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return true;
}

bool writeWhole(int fd, const UInt8* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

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

std::string temporaryPattern(const std::string& path) {
    return folderOf(path) + "/." + nameOf(path) + "." + std::string(kTemporarySuffixLength, 'X');
}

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
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.fd >= 0)
        ::fsync(directory.fd);
}

} // namespace

CFPropertyListRef createPropertyListFromFile(const std::string& path, CFOptionFlags mutability,
                                             PlistFileStatus* status) {
    PlistFileStatus ignored;
    PlistFileStatus& result = status ? *status : ignored;
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) {
        result = errno == ENOENT || errno == ENOTDIR ? PlistFileStatus::Missing : PlistFileStatus::Unreadable;
        return nullptr;
    }
    struct stat info {};
    std::vector<UInt8> bytes;
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<unsigned long long>(info.st_size) > kMaxPropertyListFileSize ||
        !readWhole(file.fd, static_cast<size_t>(info.st_size), bytes)) {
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
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.fd < 0)
        return errno;

    struct stat existing {};
    mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0600;
    int failure = 0;
    errno = 0;
    if (::fchmod(file.fd, mode) != 0 ||
        !writeWhole(file.fd, CFDataGetBytePtr(data.get()),
                    static_cast<size_t>(CFDataGetLength(data.get()))) ||
        ::fsync(file.fd) != 0)
        failure = errno ? errno : EIO;
    int closed = ::close(std::exchange(file.fd, -1));
    if (!failure && closed != 0)
        failure = errno;
    if (!failure && ::rename(temporary.c_str(), path.c_str()) != 0)
        failure = errno;
    if (failure) {
        ::unlink(temporary.c_str());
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
        if (!isTemporaryOf(entry->d_name, name))
            continue;
        std::string temporary = folder + "/" + entry->d_name;
        struct stat info {};
        if (::lstat(temporary.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::unlink(temporary.c_str()) == 0)
            ++removed;
    }
    ::closedir(directory);
    return removed;
}

} // namespace cf
