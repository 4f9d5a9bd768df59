// PropertyListFuzzer.cpp - libFuzzer harness: any bytes as an XML or binary property list, in memory and as a
// preferences file.
//
// Besides crashes and sanitizer reports, a wrong result is a finding: what is read must be writable in
// both forms, must read back equal from the binary form (which keeps everything), must be stable once
// written as XML, must not depend on the mutability asked for, and the preferences file holding the
// bytes must give the same domain (a dictionary's entries, or nothing).
#include "corefoundation/PlistFile.h"

#include <CoreFoundation/CoreFoundation.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const CFStringRef kApplicationID = CFSTR("org.keyvane.fuzz");
std::string preferencesFile;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "property-list fuzzer: %s\n", what);
    std::abort();
}

void check(bool condition, const char* what) {
    if (!condition)
        fail(what);
}

CFRetainPtr<CFPropertyListRef> read(CFDataRef data, CFOptionFlags mutability,
                                    CFPropertyListFormat* format = nullptr) {
    CFErrorRef error = nullptr;
    auto result = adoptCF(CFPropertyListCreateWithData(nullptr, data, mutability, format, &error));
    check((result == nullptr) == (error != nullptr), "a read gives either a list or an error");
    if (error)
        CFRelease(error);
    return result;
}

CFRetainPtr<CFDataRef> write(CFPropertyListRef list, CFPropertyListFormat format) {
    CFErrorRef error = nullptr;
    auto data = adoptCF(CFPropertyListCreateData(nullptr, list, format, 0, &error));
    if (error)
        CFRelease(error);
    return data;
}

// Equal, but for dates, which may move by a microsecond: libplist holds a date as a double it can only
// set from whole microseconds, and some microseconds have no such double.
bool nearlyEqual(CFTypeRef a, CFTypeRef b) {
    if (CFGetTypeID(a) != CFGetTypeID(b))
        return false;
    CFTypeID type = CFGetTypeID(a);
    if (type == CFDateGetTypeID())
        return std::fabs(CFDateGetAbsoluteTime(static_cast<CFDateRef>(a)) -
                         CFDateGetAbsoluteTime(static_cast<CFDateRef>(b))) <= 1.5e-6;
    if (type == CFArrayGetTypeID()) {
        auto first = static_cast<CFArrayRef>(a), second = static_cast<CFArrayRef>(b);
        if (CFArrayGetCount(first) != CFArrayGetCount(second))
            return false;
        for (CFIndex i = 0; i < CFArrayGetCount(first); ++i)
            if (!nearlyEqual(CFArrayGetValueAtIndex(first, i), CFArrayGetValueAtIndex(second, i)))
                return false;
        return true;
    }
    if (type == CFDictionaryGetTypeID()) {
        auto first = static_cast<CFDictionaryRef>(a), second = static_cast<CFDictionaryRef>(b);
        CFIndex count = CFDictionaryGetCount(first);
        if (count != CFDictionaryGetCount(second))
            return false;
        std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
        CFDictionaryGetKeysAndValues(first, keys.data(), values.data());
        for (size_t i = 0; i < keys.size(); ++i) {
            const void* other = CFDictionaryGetValue(second, keys[i]);
            if (!other || !nearlyEqual(values[i], other))
                return false;
        }
        return true;
    }
    return CFEqual(a, b);
}

bool sameBytes(CFDataRef a, CFDataRef b) {
    return CFDataGetLength(a) == CFDataGetLength(b) &&
           std::equal(CFDataGetBytePtr(a), CFDataGetBytePtr(a) + CFDataGetLength(a), CFDataGetBytePtr(b));
}

void writeFile(const std::string& path, const uint8_t* bytes, size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0, "cannot create the preferences file");
    for (size_t done = 0; done < size;) {
        ssize_t n = ::write(fd, bytes + done, size - done);
        check(n > 0, "cannot write the preferences file");
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

// The preferences read path on the same bytes: the domain is the dictionary read, or empty.
void checkPreferencesFile(const uint8_t* bytes, size_t size, CFPropertyListRef expected) {
    writeFile(preferencesFile, bytes, size);
    cf::PlistFileStatus status;
    auto fromFile =
        adoptCF(cf::createPropertyListFromFile(preferencesFile, kCFPropertyListImmutable, &status));
    check((status == cf::PlistFileStatus::Read) == (expected != nullptr),
          "file read status differs from memory");
    check(!expected || CFEqual(fromFile.get(), expected), "file read differs from memory");

    check(CFPreferencesAppSynchronize(kApplicationID), "preferences synchronize failed on a readable file");
    auto keys =
        adoptCF(CFPreferencesCopyKeyList(kApplicationID, kCFPreferencesCurrentUser, kCFPreferencesAnyHost));
    bool isDictionary = expected && CFGetTypeID(expected) == CFDictionaryGetTypeID();
    auto dictionary = static_cast<CFDictionaryRef>(expected);
    CFIndex expectedCount = isDictionary ? CFDictionaryGetCount(dictionary) : 0;
    check((keys ? CFArrayGetCount(keys.get()) : 0) == expectedCount, "preferences lost or invented keys");
    for (CFIndex i = 0; keys && i < CFArrayGetCount(keys.get()); ++i) {
        auto key = static_cast<CFStringRef>(CFArrayGetValueAtIndex(keys.get(), i));
        auto value = adoptCF(CFPreferencesCopyAppValue(key, kApplicationID));
        check(value && CFEqual(value.get(), CFDictionaryGetValue(dictionary, key)),
              "preferences value differs");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/keyvane-fuzz-plist-XXXXXX";
    check(::mkdtemp(folder) != nullptr, "cannot make a temporary home");
    std::string home = folder;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::mkdir((home + "/.config").c_str(), 0700);
    ::mkdir((home + "/.config/preferences").c_str(), 0700);
    preferencesFile = home + "/.config/preferences/org.keyvane.fuzz.plist";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    auto data = adoptCF(CFDataCreate(nullptr, bytes, static_cast<CFIndex>(size)));
    CFPropertyListFormat format = 0;
    auto list = read(data.get(), kCFPropertyListImmutable, &format);
    auto mutableList = read(data.get(), kCFPropertyListMutableContainersAndLeaves);
    check((list == nullptr) == (mutableList == nullptr), "mutability changes whether the bytes are read");
    checkPreferencesFile(bytes, size, list.get());
    if (!list)
        return 0;
    check(format == kCFPropertyListXMLFormat_v1_0 || format == kCFPropertyListBinaryFormat_v1_0,
          "unknown format");
    check(CFEqual(list.get(), mutableList.get()), "mutability changes what is read");
    check(CFPropertyListIsValid(list.get(), kCFPropertyListBinaryFormat_v1_0), "a list read is not valid");

    // The binary form keeps everything (dates to a microsecond), and once written it reads back equal:
    // nothing drifts from save to save.
    auto binary = write(list.get(), kCFPropertyListBinaryFormat_v1_0);
    check(binary != nullptr, "a list read cannot be written as binary");
    auto fromBinary = read(binary.get(), kCFPropertyListImmutable);
    check(fromBinary && nearlyEqual(fromBinary.get(), list.get()), "binary round trip changed the list");
    auto binaryAgain = write(fromBinary.get(), kCFPropertyListBinaryFormat_v1_0);
    auto fromBinaryAgain = binaryAgain ? read(binaryAgain.get(), kCFPropertyListImmutable) : nullptr;
    check(fromBinaryAgain && CFEqual(fromBinaryAgain.get(), fromBinary.get()),
          "a list drifts from save to save");

    // The XML form may round dates to seconds, but once written it is stable.
    auto xml = write(list.get(), kCFPropertyListXMLFormat_v1_0);
    check(xml != nullptr, "a list read cannot be written as XML");
    auto fromXML = read(xml.get(), kCFPropertyListImmutable);
    check(fromXML != nullptr, "XML written cannot be read back");
    auto xmlAgain = write(fromXML.get(), kCFPropertyListXMLFormat_v1_0);
    check(xmlAgain && sameBytes(xml.get(), xmlAgain.get()), "XML round trip is not stable");
    return 0;
}
