// Preferences.cpp - the CFPreferences calls, on the process's store of domain files.
#include <CoreFoundation/CFPreferences.h>

#include "corefoundation/CFRuntime.h"
#include "corefoundation/PreferencesLocation.h"
#include "corefoundation/PreferencesStore.h"

#include <CoreFoundation/CFNumber.h>

#include <mutex>

using cf::prefs::PreferencesStore;

namespace {

// Set by CFPreferencesSetDamagedFileCallBack and read by CFPreferencesSynchronize. The mutex
// guards all three fields, so a call-back is always read together with its info.
struct DamagedFileHandler {
    std::mutex mutex;
    CFPreferencesDamagedFileCallBack callBack = nullptr;
    void* info = nullptr;
    // Passed to the store's synchronize, which then moves a damaged file aside instead of only
    // reporting it.
    bool setAsideWhenRead = false;
};

DamagedFileHandler& damagedFileHandler() {
    static auto* handler = new DamagedFileHandler; // lives as long as the process
    return *handler;
}

// Builds a new CFString from the UTF-8 bytes of a path; the CFRetainPtr releases it.
CFRetainPtr<CFStringRef> cfPath(const std::string& path) {
    return adoptCF(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                           static_cast<CFIndex>(path.size()), kCFStringEncodingUTF8, false));
}

// Null keys and keys that are not strings are refused before the store is reached.
bool isKey(CFStringRef key) {
    return cf::isType(key, CFStringGetTypeID());
}

} // namespace

CFPropertyListRef CFPreferencesCopyValue(CFStringRef key, CFStringRef applicationID, CFStringRef userName,
                                         CFStringRef hostName) {
    std::string path = cf::prefs::domainFilePath(applicationID, userName, hostName);
    // Returns NULL for a domain that cannot be served or a key that is not a string, without
    // loading any file.
    if (path.empty() || !isKey(key))
        return nullptr;
    return PreferencesStore::shared().copyValue(path, key);
}

void CFPreferencesSetValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID,
                           CFStringRef userName, CFStringRef hostName) {
    std::string path = cf::prefs::domainFilePath(applicationID, userName, hostName);
    // Invalid domains and keys are ignored without any report. A NULL value removes the key in the
    // store.
    if (!path.empty() && isKey(key))
        PreferencesStore::shared().setValue(path, key, value);
}

Boolean CFPreferencesSynchronize(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName) {
    std::string path = cf::prefs::domainFilePath(applicationID, userName, hostName);
    if (path.empty())
        return false;
    DamagedFileHandler& handler = damagedFileHandler();
    // Copied under the handler's lock so that a concurrent CFPreferencesSetDamagedFileCallBack
    // cannot change the call-back midway.
    CFPreferencesDamagedFileCallBack callBack;
    void* info;
    bool setAside;
    {
        std::lock_guard lock(handler.mutex);
        callBack = handler.callBack;
        info = handler.info;
        setAside = handler.setAsideWhenRead;
    }
    cf::prefs::DamagedFileReport report;
    // report.damagedPath stays empty unless the store met a damaged file, and keptPath is set only
    // when that file was moved aside. The CFStrings made by cfPath below live until the call-back
    // returns.
    bool synchronized = PreferencesStore::shared().synchronize(path, setAside, &report);
    // Called with no lock held, so the call-back may use preferences itself.
    if (callBack && !report.damagedPath.empty())
        callBack(applicationID, cfPath(report.damagedPath).get(),
                 report.keptPath.empty() ? nullptr : cfPath(report.keptPath).get(), info);
    return synchronized;
}

void CFPreferencesSetDamagedFileCallBack(CFPreferencesDamagedFileCallBack callBack, void* info,
                                         Boolean setAsideWhenRead) {
    DamagedFileHandler& handler = damagedFileHandler();
    std::lock_guard lock(handler.mutex);
    handler.callBack = callBack;
    handler.info = info;
    handler.setAsideWhenRead = setAsideWhenRead;
}

CFArrayRef CFPreferencesCopyKeyList(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName) {
    std::string path = cf::prefs::domainFilePath(applicationID, userName, hostName);
    // Returns NULL for a domain that cannot be served and also, from the store, for an empty
    // domain.
    return path.empty() ? nullptr : PreferencesStore::shared().copyKeyList(path);
}

CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID) {
    return CFPreferencesCopyValue(key, applicationID, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

void CFPreferencesSetAppValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID) {
    CFPreferencesSetValue(key, value, applicationID, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

Boolean CFPreferencesAppSynchronize(CFStringRef applicationID) {
    return CFPreferencesSynchronize(applicationID, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

Boolean CFPreferencesGetAppBooleanValue(CFStringRef key, CFStringRef applicationID,
                                        Boolean* keyExistsAndHasValidFormat) {
    // A missing key leaves value null, which fails both type checks below and reports the format
    // as not valid.
    auto value = adoptCF(CFPreferencesCopyAppValue(key, applicationID));
    bool valid = true;
    Boolean result = false;
    if (cf::isType(value.get(), CFBooleanGetTypeID()))
        result = CFBooleanGetValue(static_cast<CFBooleanRef>(value.get()));
    else if (cf::isType(value.get(), CFNumberGetTypeID())) {
        double number = 0;
        CFNumberGetValue(static_cast<CFNumberRef>(value.get()), kCFNumberDoubleType, &number);
        // Any nonzero number counts as true, 0.5 included.
        result = number != 0;
    } else
        valid = false;
    if (keyExistsAndHasValidFormat)
        *keyExistsAndHasValidFormat = valid;
    return result;
}

CFIndex CFPreferencesGetAppIntegerValue(CFStringRef key, CFStringRef applicationID,
                                        Boolean* keyExistsAndHasValidFormat) {
    auto value = adoptCF(CFPreferencesCopyAppValue(key, applicationID));
    CFIndex result = 0;
    // Only CFNumbers are valid; a CFBoolean value is reported as not valid and 0 is returned.
    bool valid = cf::isType(value.get(), CFNumberGetTypeID());
    if (valid)
        CFNumberGetValue(static_cast<CFNumberRef>(value.get()), kCFNumberCFIndexType, &result);
    if (keyExistsAndHasValidFormat)
        *keyExistsAndHasValidFormat = valid;
    return result;
}
