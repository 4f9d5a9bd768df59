// NSFileManager.h - files and folders by POSIX path: existence, creation, copying, removal, listing.
#pragma once

#include <AppKit/NSObject.h>

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <string>
#include <vector>

// Why an operation failed: errno's value and a sentence naming the path.
struct NSFileManagerError {
    int code = 0;
    std::string description;
};

class NSFileManager : public NSObject {
  public:
    // Lives as long as the process.
    static NSFileManager* defaultManager();

    // Symbolic links are followed; isDirectory (optional) tells whether it is a folder.
    bool fileExistsAtPath(CFStringRef path, bool* isDirectory = nullptr) const;
    bool isReadableFileAtPath(CFStringRef path) const;
    bool isExecutableFileAtPath(CFStringRef path) const;

    // With intermediates the missing parent folders are made too and an existing folder is success;
    // without, the parent must exist and the folder must not.
    bool createDirectoryAtPath(CFStringRef path, bool withIntermediateDirectories,
                               NSFileManagerError* error = nullptr);
    // A file, a link (not what it points to) or a whole folder tree.
    bool removeItemAtPath(CFStringRef path, NSFileManagerError* error = nullptr);
    // Copies a file or a whole folder tree (links as links, permissions kept); the destination must not
    // exist. A failed copy leaves no partial destination.
    bool copyItemAtPath(CFStringRef sourcePath, CFStringRef destinationPath,
                        NSFileManagerError* error = nullptr);
    // Renames, or copies and removes across file systems; the destination must not exist.
    bool moveItemAtPath(CFStringRef sourcePath, CFStringRef destinationPath,
                        NSFileManagerError* error = nullptr);
    // The names in the folder (not "." and ".."), sorted; empty with an error when it cannot be read.
    std::vector<CFRetainPtr<CFStringRef>>
    contentsOfDirectoryAtPath(CFStringRef path, NSFileManagerError* error = nullptr) const;

  private:
    NSFileManager() = default;
    ~NSFileManager() override = default;
};
