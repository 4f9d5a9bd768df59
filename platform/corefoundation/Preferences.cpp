// Preferences.cpp - the CFPreferences calls, on the process's store of domain files.
#include <CoreFoundation/CFPreferences.h>

#include "CFRuntime.h"
#include "PreferencesLocation.h"
#include "PreferencesStore.h"

#include <CoreFoundation/CFNumber.h>

using cf::prefs::PreferencesStore;

namespace {

bool isKey(CFStringRef key)
{
    return cf::isType(key, CFStringGetTypeID());
}

} // namespace

CFPropertyListRef CFPreferencesCopyValue(CFStringRef key, CFStringRef applicationID, CFStringRef userName,
                                         CFStringRef hostName)
{
    std::string path = cf::prefs::domainFilePath(applicationID, userName, hostName);
    if (path.empty() || !isKey(key))
        return nullptr;
    return PreferencesStore::shared().copyValue(path, key);
}

void CFPreferencesSetValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID, CFStringRef userName,
                           CFStringRef hostName)
{
    std::string path = cf::prefs::domainFilePath(applicationID, userName, hostName);
    if (!path.empty() && isKey(key))
        PreferencesStore::shared().setValue(path, key, value);
}

Boolean CFPreferencesSynchronize(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName)
{
    std::string path = cf::prefs::domainFilePath(applicationID, userName, hostName);
    return !path.empty() && PreferencesStore::shared().synchronize(path);
}

CFArrayRef CFPreferencesCopyKeyList(CFStringRef applicationID, CFStringRef userName, CFStringRef hostName)
{
    std::string path = cf::prefs::domainFilePath(applicationID, userName, hostName);
    return path.empty() ? nullptr : PreferencesStore::shared().copyKeyList(path);
}

CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID)
{
    return CFPreferencesCopyValue(key, applicationID, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

void CFPreferencesSetAppValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID)
{
    CFPreferencesSetValue(key, value, applicationID, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

Boolean CFPreferencesAppSynchronize(CFStringRef applicationID)
{
    return CFPreferencesSynchronize(applicationID, kCFPreferencesCurrentUser, kCFPreferencesAnyHost);
}

Boolean CFPreferencesGetAppBooleanValue(CFStringRef key, CFStringRef applicationID, Boolean* keyExistsAndHasValidFormat)
{
    auto value = adoptCF(CFPreferencesCopyAppValue(key, applicationID));
    bool valid = true;
    Boolean result = false;
    if (cf::isType(value.get(), CFBooleanGetTypeID()))
        result = CFBooleanGetValue(static_cast<CFBooleanRef>(value.get()));
    else if (cf::isType(value.get(), CFNumberGetTypeID())) {
        double number = 0;
        CFNumberGetValue(static_cast<CFNumberRef>(value.get()), kCFNumberDoubleType, &number);
        result = number != 0;
    } else
        valid = false;
    if (keyExistsAndHasValidFormat)
        *keyExistsAndHasValidFormat = valid;
    return result;
}

CFIndex CFPreferencesGetAppIntegerValue(CFStringRef key, CFStringRef applicationID, Boolean* keyExistsAndHasValidFormat)
{
    auto value = adoptCF(CFPreferencesCopyAppValue(key, applicationID));
    CFIndex result = 0;
    bool valid = cf::isType(value.get(), CFNumberGetTypeID());
    if (valid)
        CFNumberGetValue(static_cast<CFNumberRef>(value.get()), kCFNumberCFIndexType, &result);
    if (keyExistsAndHasValidFormat)
        *keyExistsAndHasValidFormat = valid;
    return result;
}
