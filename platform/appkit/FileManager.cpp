// FileManager.cpp - NSFileManager on POSIX calls: errors carry errno and the path; copies are made whole or
// not at all.
#include <AppKit/NSFileManager.h>

#include "appkit/StringConversion.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Always returns false, so a caller can record the error and fail in one return statement. With a
// null error pointer only the false result is left. The description joins the action, the quoted
// path and the strerror text for code.
bool fail(NSFileManagerError* error, int code, const std::string& what, const std::string& path) {
    if (error) {
        error->code = code;
        error->description = what + " \"" + path + "\": " + std::strerror(code);
    }
    return false;
}

// Deletes a path and, for a folder, everything in it, depth first. lstat keeps a symbolic link to
// a folder from being followed, so only the link itself is unlinked. failure holds the errno of
// the last step that failed.
bool removeTree(const std::string& path, int& failure) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        failure = errno;
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        DIR* folder = opendir(path.c_str());
        if (!folder) {
            failure = errno;
            return false;
        }
        bool ok = true;
        while (dirent* entry = readdir(folder)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            // The removal runs before ok is read, so one entry that cannot be removed does not
            // stop the others from going. The folder itself then stays in place.
            ok = removeTree(path + "/" + name, failure) && ok;
        }
        closedir(folder);
        if (!ok)
            return false;
        if (rmdir(path.c_str()) != 0) {
            failure = errno;
            return false;
        }
        return true;
    }
    if (unlink(path.c_str()) != 0) {
        failure = errno;
        return false;
    }
    return true;
}

// Creates to with O_EXCL, so an existing file there is never overwritten, and gives it the
// source's permission bits, less the umask. Reads and writes loop until end of file, retrying on
// EINTR.
bool copyFile(const std::string& from, const std::string& to, mode_t mode, int& failure) {
    int input = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        failure = errno;
        return false;
    }
    int output = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (output < 0) {
        failure = errno;
        close(input);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    while (ok) {
        ssize_t count = read(input, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            failure = errno;
            ok = false;
            break;
        }
        // write may take fewer bytes than asked, so done advances by what it took until the whole
        // chunk of count bytes is out.
        for (ssize_t done = 0; done < count;) {
            ssize_t written = write(output, buffer + done, size_t(count - done));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                failure = errno;
                ok = false;
                break;
            }
            done += written;
        }
    }
    close(input);
    // A failure reported by close on the output means written data may not have reached the file.
    // It counts as a failed copy unless an earlier error was already recorded.
    if (close(output) != 0 && ok) {
        failure = errno;
        ok = false;
    }
    return ok;
}

// Copies one item: a symbolic link as a new link with the same target, a folder recursively, and a
// regular file by content. Anything else fails with ENOTSUP. It stops at the first failure and
// leaves the partial result for the caller to remove.
bool copyTree(const std::string& from, const std::string& to, int& failure) {
    struct stat status {};
    if (lstat(from.c_str(), &status) != 0) {
        failure = errno;
        return false;
    }
    if (S_ISLNK(status.st_mode)) {
        // A link's st_size is the length of its target; when it reads as zero, 4096 bytes are
        // allowed. readlink adds no terminator, so the string is cut to the length it returns.
        std::string target(size_t(status.st_size > 0 ? status.st_size : 4096) + 1, '\0');
        ssize_t length = readlink(from.c_str(), target.data(), target.size());
        if (length < 0) {
            failure = errno;
            return false;
        }
        target.resize(size_t(length));
        if (symlink(target.c_str(), to.c_str()) != 0) {
            failure = errno;
            return false;
        }
        return true;
    }
    if (S_ISDIR(status.st_mode)) {
        // Owner read, write and search are added for now, so the children can be created even in a
        // copy of a read-only folder. The exact mode is set once they are all in.
        if (mkdir(to.c_str(), (status.st_mode & 07777) | S_IRWXU) != 0) {
            failure = errno;
            return false;
        }
        DIR* folder = opendir(from.c_str());
        if (!folder) {
            failure = errno;
            return false;
        }
        bool ok = true;
        while (dirent* entry = readdir(folder)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            if (!copyTree(from + "/" + name, to + "/" + name, failure)) {
                ok = false;
                break;
            }
        }
        closedir(folder);
        if (ok)
            chmod(to.c_str(), status.st_mode & 07777);
        return ok;
    }
    if (!S_ISREG(status.st_mode)) {
        failure = ENOTSUP; // devices, sockets and pipes are not copied
        return false;
    }
    return copyFile(from, to, status.st_mode, failure);
}

} // namespace

NSFileManager* NSFileManager::defaultManager() {
    static NSFileManager* manager = new NSFileManager; // lives as long as the process
    return manager;
}

// stat follows symbolic links, so a link whose target is gone reports false here. Copy and move
// use lstat and see the same link as present.
bool NSFileManager::fileExistsAtPath(CFStringRef path, bool* isDirectory) const {
    std::string file = appkit::utf8(path);
    struct stat status {};
    bool exists = !file.empty() && stat(file.c_str(), &status) == 0;
    if (isDirectory)
        *isDirectory = exists && S_ISDIR(status.st_mode);
    return exists;
}

bool NSFileManager::isReadableFileAtPath(CFStringRef path) const {
    std::string file = appkit::utf8(path);
    return !file.empty() && access(file.c_str(), R_OK) == 0;
}

bool NSFileManager::isExecutableFileAtPath(CFStringRef path) const {
    std::string file = appkit::utf8(path);
    struct stat status {};
    // access with X_OK also succeeds on a searchable folder, so folders are ruled out first.
    return !file.empty() && stat(file.c_str(), &status) == 0 && !S_ISDIR(status.st_mode) &&
           access(file.c_str(), X_OK) == 0;
}

// Without intermediates this is a single mkdir, which fails if the parent is missing or the path
// exists. Folders get mode 0777 less the umask.
bool NSFileManager::createDirectoryAtPath(CFStringRef path, bool withIntermediateDirectories,
                                          NSFileManagerError* error) {
    std::string folder = appkit::utf8(path);
    if (folder.empty())
        return fail(error, ENOENT, "Cannot create the folder", folder);
    if (!withIntermediateDirectories) {
        if (mkdir(folder.c_str(), 0777) != 0)
            return fail(error, errno, "Cannot create the folder", folder);
        return true;
    }
    // Each missing folder along the path, from the top.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return fail(error, errno, "Cannot create the folder", part);
        if (slash == std::string::npos)
            break;
    }
    // mkdir also gives EEXIST when a file already has the name, so the final path is checked to be
    // a folder.
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return fail(error, ENOTDIR, "Cannot create the folder", folder);
    return true;
}

bool NSFileManager::removeItemAtPath(CFStringRef path, NSFileManagerError* error) {
    std::string item = appkit::utf8(path);
    int failure = 0;
    // An empty path and the root are refused before anything is touched.
    if (item.empty() || item == "/")
        return fail(error, item.empty() ? ENOENT : EPERM, "Cannot remove", item);
    if (!removeTree(item, failure))
        return fail(error, failure, "Cannot remove", item);
    return true;
}

bool NSFileManager::copyItemAtPath(CFStringRef sourcePath, CFStringRef destinationPath,
                                   NSFileManagerError* error) {
    std::string from = appkit::utf8(sourcePath);
    std::string to = appkit::utf8(destinationPath);
    struct stat status {};
    if (from.empty() || lstat(from.c_str(), &status) != 0)
        return fail(error, from.empty() ? ENOENT : errno, "Cannot copy", from);
    if (to.empty())
        return fail(error, ENOENT, "Cannot copy to", to);
    // A copy never replaces anything already at the destination, not even a dangling symbolic
    // link.
    if (lstat(to.c_str(), &status) == 0)
        return fail(error, EEXIST, "Cannot copy to", to);
    // A folder cannot be copied into itself. With from "/a", the target "/a/b" is refused, while
    // "/ab" passes because the slash is part of the prefix.
    if (to.rfind(from + "/", 0) == 0)
        return fail(error, EINVAL, "Cannot copy a folder into itself:", to);
    int failure = 0;
    if (!copyTree(from, to, failure)) {
        int ignored = 0;
        // The destination did not exist before, so whatever copyTree made there is removed on
        // failure.
        removeTree(to, ignored); // no partial copy stays behind
        return fail(error, failure, "Cannot copy", from);
    }
    return true;
}

bool NSFileManager::moveItemAtPath(CFStringRef sourcePath, CFStringRef destinationPath,
                                   NSFileManagerError* error) {
    std::string from = appkit::utf8(sourcePath);
    std::string to = appkit::utf8(destinationPath);
    struct stat status {};
    if (from.empty() || lstat(from.c_str(), &status) != 0)
        return fail(error, from.empty() ? ENOENT : errno, "Cannot move", from);
    if (to.empty() || lstat(to.c_str(), &status) == 0)
        return fail(error, to.empty() ? ENOENT : EEXIST, "Cannot move to", to);
    // rename works within one file system. Across file systems it fails with EXDEV, and the item
    // is then copied and the source removed. If that removal fails, the copy stays and error
    // describes the removal.
    if (rename(from.c_str(), to.c_str()) == 0)
        return true;
    if (errno != EXDEV)
        return fail(error, errno, "Cannot move", from);
    return copyItemAtPath(sourcePath, destinationPath, error) && removeItemAtPath(sourcePath, error);
}

std::vector<CFRetainPtr<CFStringRef>>
NSFileManager::contentsOfDirectoryAtPath(CFStringRef path, NSFileManagerError* error) const {
    // An empty vector comes back both for a folder with no entries and on failure; only error
    // tells them apart.
    std::vector<CFRetainPtr<CFStringRef>> contents;
    std::string folder = appkit::utf8(path);
    DIR* directory = folder.empty() ? nullptr : opendir(folder.c_str());
    if (!directory) {
        fail(error, folder.empty() ? ENOENT : errno, "Cannot read the folder", folder);
        return contents;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(directory);
    // Names are sorted by byte value, not by locale.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        contents.push_back(appkit::cfString(name));
    return contents;
}
