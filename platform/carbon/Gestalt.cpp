// Gestalt.cpp - answers the system-version selectors from the platform's own preferences domain.
#include <Carbon/Gestalt.h>
#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace {

constexpr std::string_view kDefaultSystemVersion = "10.6.8";

struct SystemVersion {
    SInt32 major = 0;
    SInt32 minor = 0;
    SInt32 bugFix = 0;
};

// "major[.minor[.bugfix]]" with decimal numbers below 100; anything else is refused.
bool parseVersion(std::string_view text, SystemVersion& version) {
    std::array<SInt32, 3> parts{0, 0, 0};
    size_t count = 0;
    while (true) {
        if (count == parts.size())
            return false;
        SInt32 value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end == text.data() || value < 0 || value > 99)
            return false;
        parts[count++] = value;
        text.remove_prefix(static_cast<size_t>(end - text.data()));
        if (text.empty())
            break;
        if (text.front() != '.')
            return false;
        text.remove_prefix(1);
    }
    version = {parts[0], parts[1], parts[2]};
    return true;
}

// Read on every call, so that a changed setting (or a test's own home) counts at once.
SystemVersion currentSystemVersion() {
    SystemVersion version;
    parseVersion(kDefaultSystemVersion, version);
    CFStringRef domain = CFSTR("org.macplatform.system");
    CFPreferencesAppSynchronize(domain);
    auto value = adoptCF(CFPreferencesCopyAppValue(CFSTR("SystemVersion"), domain));
    if (!value || CFGetTypeID(value.get()) != CFStringGetTypeID())
        return version;
    char text[32];
    if (!CFStringGetCString(static_cast<CFStringRef>(value.get()), text, sizeof text, kCFStringEncodingUTF8))
        return version;
    SystemVersion configured;
    if (parseVersion(text, configured))
        version = configured;
    return version;
}

// Two decimal digits per nibble pair, each part capped at 9 in its nibble as the classic selector does.
SInt32 binaryCodedVersion(const SystemVersion& version) {
    SInt32 major = version.major;
    return ((major / 10) << 12) | ((major % 10) << 8) | (std::min<SInt32>(version.minor, 9) << 4) |
           std::min<SInt32>(version.bugFix, 9);
}

} // namespace

extern "C" OSErr Gestalt(OSType selector, SInt32* response) {
    if (!response)
        return paramErr;
    switch (selector) {
    case gestaltSystemVersion:
        *response = binaryCodedVersion(currentSystemVersion());
        return noErr;
    case gestaltSystemVersionMajor:
        *response = currentSystemVersion().major;
        return noErr;
    case gestaltSystemVersionMinor:
        *response = currentSystemVersion().minor;
        return noErr;
    case gestaltSystemVersionBugFix:
        *response = currentSystemVersion().bugFix;
        return noErr;
    default:
        return gestaltUndefSelectorErr;
    }
}
