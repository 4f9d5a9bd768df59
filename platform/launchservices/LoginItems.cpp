// LoginItems.cpp - the "loginwindow" login items, opened at login by a launcher an autostart entry runs.
#include "launchservices/HelperPrograms.h"

#include <Carbon/Aliases.h>
#include <Carbon/Files.h>
#include <Carbon/MacMemory.h>
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>
#include <LaunchServices/LaunchServices.h>
#include <LaunchServices/LoginItems.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The one autostart entry this platform owns; both MPLoginItemsEnsureLauncher and
// MPLoginItemsRemoveUnusedLauncher look up this same name inside the user's autostart folder.
constexpr const char* kEntryFileName = "org.macplatform.login-items.desktop";

// XDG_CONFIG_HOME counts only when it is an absolute path, so a relative or empty value falls back
// to $HOME/.config/autostart; with HOME unset as well, the result is the relative path
// .config/autostart.
std::filesystem::path userAutostartFolder() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome && configHome[0] == '/')
        return std::filesystem::path(configHome) / "autostart";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "") / ".config" / "autostart";
}

// Exec lines quote by the desktop-entry rules: inside double quotes, escape " ` $ and backslash.
std::string quotedForExec(const std::string& path) {
    // For the path /opt/my$app the result is "/opt/my\$app", with the surrounding quotes included.
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// MPLoginItemsEnsureLauncher compares this text byte for byte with the file on disk, so any change
// here makes it rewrite the entry; the Exec line's exact form is also what
// MPLoginItemsRemoveUnusedLauncher searches for.
std::string entryText(const std::filesystem::path& launcher) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Login Items\n"
           "Comment=Opens the applications listed as login items\n"
           "Exec=" +
           quotedForExec(launcher.string()) +
           "\n"
           // The session passes over an entry whose launcher has gone with its package.
           "TryExec=" +
           launcher.string() +
           "\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-Phase=Applications\n";
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, which
// never equals an entry text.
std::string contentsOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

CFRetainPtr<CFURLRef> urlOfPath(CFStringRef path) {
    return adoptCF(CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, false));
}

// The item's "Path" when something is there, else where its alias record leads.
CFRetainPtr<CFURLRef> locationOfItem(CFDictionaryRef item) {
    auto path = static_cast<CFStringRef>(CFDictionaryGetValue(item, CFSTR("Path")));
    if (path && CFGetTypeID(path) == CFStringGetTypeID()) {
        CFRetainPtr<CFURLRef> url = urlOfPath(path);
        // The existence check needs a NUL-terminated native path; a path longer than PATH_MAX
        // makes the conversion fail, and the item falls through to its alias record.
        char buffer[PATH_MAX];
        if (url &&
            CFURLGetFileSystemRepresentation(url.get(), true, reinterpret_cast<UInt8*>(buffer),
                                             sizeof buffer) &&
            access(buffer, F_OK) == 0)
            return url;
    }
    // Reached when Path is absent, is not a string or names nothing that exists; a missing,
    // non-data or empty AliasData means the item cannot be located.
    auto aliasData = static_cast<CFDataRef>(CFDictionaryGetValue(item, CFSTR("AliasData")));
    if (!aliasData || CFGetTypeID(aliasData) != CFDataGetTypeID() || CFDataGetLength(aliasData) == 0)
        return nullptr;
    Handle handle = nullptr;
    // FSResolveAlias takes a handle, so the record's bytes are copied into a new one, which is
    // disposed right after resolving whether or not that succeeds.
    if (PtrToHand(CFDataGetBytePtr(aliasData), &handle, CFDataGetLength(aliasData)) != noErr)
        return nullptr;
    FSRef target{};
    Boolean wasChanged = false;
    OSErr status = FSResolveAlias(nullptr, reinterpret_cast<AliasHandle>(handle), &target, &wasChanged);
    DisposeHandle(handle);
    if (status != noErr)
        return nullptr;
    // The URL is built from the resolved file reference, not from the Path that was found missing.
    return adoptCF(CFURLCreateFromFSRef(nullptr, &target));
}

} // namespace

// Returns noErr both when the entry already matches and when it was written; fnfErr, for a missing
// or non-executable launcher, leaves any existing entry untouched.
OSStatus MPLoginItemsEnsureLauncher(void) {
    std::filesystem::path launcher = ls::helperProgram(ls::kLoginItemsLauncherName);
    if (launcher.empty() || access(launcher.c_str(), X_OK) != 0)
        return fnfErr;
    std::filesystem::path entry = userAutostartFolder() / kEntryFileName;
    std::string wanted = entryText(launcher);
    std::error_code error;
    // An unchanged entry is not rewritten, so calling this repeatedly leaves the file alone.
    if (std::filesystem::exists(entry, error) && contentsOf(entry) == wanted)
        return noErr;
    // An error here is not reported on its own: if the folder still does not exist, opening the
    // .new file fails and the flush below returns ioErr.
    std::filesystem::create_directories(entry.parent_path(), error);
    // Writing beside the entry and renaming over it means the session reads either the old text or
    // the complete new one, never a partial file.
    std::filesystem::path written = entry;
    written += ".new";
    {
        std::ofstream out(written, std::ios::binary | std::ios::trunc);
        out << wanted;
        if (!out.flush())
            return ioErr;
    }
    std::filesystem::rename(written, entry, error);
    return error ? OSStatus(ioErr) : OSStatus(noErr);
}

OSStatus MPLoginItemsRemoveUnusedLauncher(void) {
    CFStringRef domain = CFSTR("loginwindow");
    CFPreferencesAppSynchronize(domain);
    CFRetainPtr<CFPropertyListRef> items =
        adoptCF(CFPreferencesCopyAppValue(CFSTR("AutoLaunchedApplicationDictionary"), domain));
    // Only a missing value or an empty array means there are no login items; a value of any other
    // type is treated as if items might exist, so the entry stays.
    if (items && (CFGetTypeID(items.get()) != CFArrayGetTypeID() ||
                  CFArrayGetCount(static_cast<CFArrayRef>(items.get())) > 0))
        return noErr;
    std::filesystem::path entry = userAutostartFolder() / kEntryFileName;
    std::error_code error;
    if (!std::filesystem::exists(entry, error))
        return noErr;
    // Only the entry this platform wrote: one the user has edited to run something else stays.
    std::filesystem::path launcher = ls::helperProgram(ls::kLoginItemsLauncherName);
    // The search includes the newline before and after, so it matches the Exec line exactly as
    // entryText writes it and not a longer command that merely starts the same way.
    if (contentsOf(entry).find("\nExec=" + quotedForExec(launcher.string()) + "\n") == std::string::npos)
        return noErr;
    // A file that vanished since the check is not an error for remove.
    std::filesystem::remove(entry, error);
    return error ? OSStatus(ioErr) : OSStatus(noErr);
}

UInt32 MPLoginItemsOpenAll(void) {
    CFStringRef domain = CFSTR("loginwindow");
    CFPreferencesAppSynchronize(domain);
    CFRetainPtr<CFPropertyListRef> items =
        adoptCF(CFPreferencesCopyAppValue(CFSTR("AutoLaunchedApplicationDictionary"), domain));
    // A missing or non-array value opens nothing and returns 0.
    if (!items || CFGetTypeID(items.get()) != CFArrayGetTypeID())
        return 0;
    auto list = static_cast<CFArrayRef>(items.get());
    UInt32 opened = 0;
    // Items are opened one after another in array order; a bad entry is reported on stderr or
    // silently skipped, and never stops the rest.
    for (CFIndex i = 0; i < CFArrayGetCount(list); ++i) {
        auto item = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(list, i));
        if (!item || CFGetTypeID(item) != CFDictionaryGetTypeID())
            continue;
        CFRetainPtr<CFURLRef> location = locationOfItem(item);
        if (!location) {
            std::fprintf(stderr, "login items: entry %ld leads nowhere\n", static_cast<long>(i));
            continue;
        }
        // Only successful opens are counted, so the return value can be smaller than the number of
        // entries.
        OSStatus status = LSOpenCFURLRef(location.get(), nullptr);
        if (status == noErr)
            ++opened;
        else
            std::fprintf(stderr, "login items: entry %ld could not be opened (error %d)\n",
                         static_cast<long>(i), static_cast<int>(status));
    }
    return opened;
}
