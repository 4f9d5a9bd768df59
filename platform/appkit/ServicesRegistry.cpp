// ServicesRegistry.cpp - recording a bundle's NSServices entries for the user, and finding one by its title.
#include "appkit/ServicesRegistry.h"

#include "appkit/ServicesWire.h"

#include "carbon/ServicesRegistryFolder.h"

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFURL.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace appkit {

namespace {

// The bundle's NSServices array is stored under its own key, next to the two paths written by
// recordBundleServices.
const CFStringRef kServicesKey = CFSTR("NSServices");
const CFStringRef kBundlePathKey = CFSTR("NSBundlePath");
const CFStringRef kExecutablePathKey = CFSTR("NSExecutablePath");

bool isA(CFTypeRef value, CFTypeID type) {
    return value && CFGetTypeID(value) == type;
}

// Returns an empty string for a null URL, or when the path does not fit in the 4096-byte buffer.
std::string pathOf(CFURLRef url) {
    char buffer[4096];
    if (!url || !CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(buffer), sizeof buffer))
        return {};
    return buffer;
}

CFRetainPtr<CFStringRef> cfString(const std::string& text) {
    return adoptCF(CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8));
}

// The bundle identifier, else the executable's name; only characters safe in a file name.
std::string recordName(CFBundleRef bundle, const std::string& executable) {
    // Without a bundle identifier the executable's file name is used. Example: "/opt/x/Tool" gives
    // "Tool.plist". '/' and NUL become '_'. An empty name, "." or ".." becomes "unnamed".
    std::string name = utf8String(CFBundleGetIdentifier(bundle));
    if (name.empty())
        name = fs::path(executable).filename().string();
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '/' || c == '\0'; }, '_');
    if (name.empty() || name == "." || name == "..")
        name = "unnamed";
    return name + ".plist";
}

// The title the entry shows: NSMenuItem's "default", or NSMenuItem itself when it is a string.
CFStringRef menuItemTitle(CFDictionaryRef entry) {
    // A localized NSMenuItem dictionary gives its "default" title. Any other form gives null, and
    // findService then skips the entry.
    CFTypeRef item = CFDictionaryGetValue(entry, CFSTR("NSMenuItem"));
    if (isA(item, CFDictionaryGetTypeID()))
        item = CFDictionaryGetValue(static_cast<CFDictionaryRef>(item), CFSTR("default"));
    return isA(item, CFStringGetTypeID()) ? static_cast<CFStringRef>(item) : nullptr;
}

// NSTimeout is taken in milliseconds, as a string or a number. Example: "2500" gives 2.5 seconds.
// A value that is missing, zero, negative or unreadable gives 30 seconds.
double timeoutOf(CFDictionaryRef entry) {
    CFTypeRef value = CFDictionaryGetValue(entry, CFSTR("NSTimeout"));
    double milliseconds = 0;
    if (isA(value, CFStringGetTypeID()))
        milliseconds = CFStringGetDoubleValue(static_cast<CFStringRef>(value));
    else if (isA(value, CFNumberGetTypeID()))
        CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberDoubleType, &milliseconds);
    return milliseconds > 0 ? milliseconds / 1000.0 : 30.0;
}

// Reads the whole file. A read error other than reaching end of file gives null, and so does
// content that does not parse as a property list.
CFRetainPtr<CFPropertyListRef> readRecord(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail())
        return nullptr;
    CFRetainPtr<CFDataRef> data = adoptCF(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                                       static_cast<CFIndex>(bytes.size())));
    return adoptCF(
        CFPropertyListCreateWithData(nullptr, data.get(), kCFPropertyListImmutable, nullptr, nullptr));
}

} // namespace

bool recordBundleServices(CFBundleRef bundle) {
    if (!bundle)
        return false;
    CFRetainPtr<CFURLRef> bundleURL = adoptCF(CFBundleCopyBundleURL(bundle));
    CFRetainPtr<CFURLRef> executableURL = adoptCF(CFBundleCopyExecutableURL(bundle));
    // Empty when the bundle has no executable. The record then stores an empty path, and
    // NSPerformService cannot launch the provider.
    std::string executable = pathOf(executableURL.get());
    fs::path file = fs::path(carbon::servicesRegistryFolder()) / recordName(bundle, executable);

    CFTypeRef services = CFBundleGetValueForInfoDictionaryKey(bundle, kServicesKey);
    std::error_code ignored;
    // A bundle without an NSServices array has its record removed. This counts as success even
    // when there was no record to remove.
    if (!isA(services, CFArrayGetTypeID())) {
        fs::remove(file, ignored);
        return true;
    }
    CFRetainPtr<CFMutableDictionaryRef> record = adoptCF(CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(record.get(), kServicesKey, services);
    CFDictionarySetValue(record.get(), kBundlePathKey, cfString(pathOf(bundleURL.get())).get());
    CFDictionarySetValue(record.get(), kExecutablePathKey, cfString(executable).get());
    CFRetainPtr<CFDataRef> data =
        adoptCF(CFPropertyListCreateData(nullptr, record.get(), kCFPropertyListXMLFormat_v1_0, 0, nullptr));
    if (!data)
        return false;

    // Errors creating the folder are ignored here; they surface when the temporary file cannot be
    // written.
    fs::create_directories(file.parent_path(), ignored);
    fs::path temporary = file;
    // The process ID keeps two processes recording the same bundle from sharing one temporary
    // file. The rename below replaces the record in one step, so findService never reads a
    // half-written file.
    temporary += ".new-" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(CFDataGetBytePtr(data.get())), CFDataGetLength(data.get()));
        // A stream that failed to open or to write tests false here, and its temporary file is
        // removed.
        if (!out.flush()) {
            fs::remove(temporary, ignored);
            return false;
        }
    }
    fs::rename(temporary, file, ignored);
    // The error code was reused: rename sets or clears it, so only rename's result is tested here.
    if (ignored) {
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

bool findService(CFStringRef itemName, ServiceEntry& entry) {
    if (!isA(itemName, CFStringGetTypeID()))
        return false;
    std::vector<fs::path> files;
    std::error_code error;
    // An unreadable folder, or an error during iteration, stops the scan with the files collected
    // so far. Sorting makes the first match stable: the earliest path wins.
    for (fs::directory_iterator it(carbon::servicesRegistryFolder(), error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".plist")
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());

    for (const fs::path& file : files) {
        CFRetainPtr<CFPropertyListRef> record = readRecord(file);
        if (!isA(record.get(), CFDictionaryGetTypeID()))
            continue;
        auto dictionary = static_cast<CFDictionaryRef>(record.get());
        CFTypeRef services = CFDictionaryGetValue(dictionary, kServicesKey);
        if (!isA(services, CFArrayGetTypeID()))
            continue;
        auto list = static_cast<CFArrayRef>(services);
        for (CFIndex index = 0; index < CFArrayGetCount(list); ++index) {
            CFTypeRef element = CFArrayGetValueAtIndex(list, index);
            if (!isA(element, CFDictionaryGetTypeID()))
                continue;
            auto service = static_cast<CFDictionaryRef>(element);
            CFStringRef title = menuItemTitle(service);
            CFTypeRef port = CFDictionaryGetValue(service, CFSTR("NSPortName"));
            CFTypeRef message = CFDictionaryGetValue(service, CFSTR("NSMessage"));
            CFTypeRef userData = CFDictionaryGetValue(service, CFSTR("NSUserData"));
            // Titles are compared exactly, with case mattering. Entries without a string port name
            // and a string message are skipped even when their title matches.
            if (!title || CFStringCompare(title, itemName, 0) != kCFCompareEqualTo ||
                !isA(port, CFStringGetTypeID()) || !isA(message, CFStringGetTypeID()))
                continue;
            entry.portName = retainPtr(static_cast<CFStringRef>(port));
            entry.message = retainPtr(static_cast<CFStringRef>(message));
            entry.userData =
                isA(userData, CFStringGetTypeID()) ? retainPtr(static_cast<CFStringRef>(userData)) : nullptr;
            entry.timeout = timeoutOf(service);
            // utf8String checks the type, so a missing or non-string path gives an empty string.
            entry.executablePath =
                utf8String(static_cast<CFStringRef>(CFDictionaryGetValue(dictionary, kExecutablePathKey)));
            return true;
        }
    }
    return false;
}

} // namespace appkit
