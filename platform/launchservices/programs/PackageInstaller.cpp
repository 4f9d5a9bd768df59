// PackageInstaller.cpp - reads and checks a package's description, then copies, removes and registers.
#include "PackageInstaller.h"

#include "GtkModulesSetting.h"

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace installer {

namespace {

namespace fs = std::filesystem;

// The checked contents of PackageInfo.plist: location has ~ already expanded, items are plain
// names, and gtkModules are paths relative to location.
struct Description {
    bool install = true;
    fs::path location;
    std::vector<std::string> items;
    std::vector<std::string> gtkModules;
};

// Converts a CFString to UTF-8; a missing or non-string value gives nothing.
std::optional<std::string> stringOf(CFTypeRef value) {
    if (!value || CFGetTypeID(value) != CFStringGetTypeID())
        return std::nullopt;
    auto string = static_cast<CFStringRef>(value);
    // The buffer has room for the worst-case UTF-8 size plus the terminator; the resize below
    // trims it to the bytes actually written.
    CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
    std::string buffer(static_cast<size_t>(size), '\0');
    if (!CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8))
        return std::nullopt;
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

// A relative path that stays below the folder it is taken from.
bool staysInside(const std::string& relative) {
    // Rejects empty and absolute paths and any path with a . or .. component, so a/../../etc fails
    // while lib/module.so passes.
    if (relative.empty() || relative.front() == '/')
        return false;
    for (const auto& part : fs::path(relative)) {
        if (part == ".." || part == ".")
            return false;
    }
    return true;
}

std::optional<std::vector<std::string>> relativePaths(CFTypeRef value, bool optional) {
    // A missing key is an empty list only when optional is true; a value of the wrong type, or a
    // single bad element, rejects the whole list.
    if (!value)
        return optional ? std::optional(std::vector<std::string>{}) : std::nullopt;
    if (CFGetTypeID(value) != CFArrayGetTypeID())
        return std::nullopt;
    std::vector<std::string> paths;
    auto array = static_cast<CFArrayRef>(value);
    for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
        std::optional<std::string> path = stringOf(CFArrayGetValueAtIndex(array, i));
        if (!path || !staysInside(*path))
            return std::nullopt;
        paths.push_back(*path);
    }
    return paths;
}

fs::path expandedLocation(const std::string& location) {
    // Only ~ and ~/... are expanded. ~user stays as written, which is relative, so readDescription
    // rejects it; with HOME unset, ~/Apps becomes the relative Apps and is rejected too.
    if (location == "~" || location.starts_with("~/")) {
        const char* home = std::getenv("HOME");
        return fs::path(home ? home : "") / location.substr(location == "~" ? 1 : 2);
    }
    return location;
}

std::optional<Description> readDescription(const fs::path& package, std::string& why) {
    std::ifstream in(package / "Contents" / "PackageInfo.plist", std::ios::binary);
    if (!in) {
        why = "no Contents/PackageInfo.plist";
        return std::nullopt;
    }
    // The raw bytes go to the property-list parser, which accepts both the XML and the binary
    // form.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CFRetainPtr<CFDataRef> data = adoptCF(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                                       static_cast<CFIndex>(bytes.size())));
    CFRetainPtr<CFPropertyListRef> plist = adoptCF(
        CFPropertyListCreateWithData(nullptr, data.get(), kCFPropertyListImmutable, nullptr, nullptr));
    // A parse failure and a top level that is not a dictionary give the same reason.
    if (!plist || CFGetTypeID(plist.get()) != CFDictionaryGetTypeID()) {
        why = "PackageInfo.plist is not a dictionary";
        return std::nullopt;
    }
    auto info = static_cast<CFDictionaryRef>(plist.get());
    Description description;
    std::optional<std::string> action = stringOf(CFDictionaryGetValue(info, CFSTR("Action")));
    std::optional<std::string> location = stringOf(CFDictionaryGetValue(info, CFSTR("Location")));
    auto items = relativePaths(CFDictionaryGetValue(info, CFSTR("Items")), false);
    auto modules = relativePaths(CFDictionaryGetValue(info, CFSTR("GtkModules")), true);
    // Checks run in this order, so only the first problem found is reported in why.
    if (!action || (*action != "install" && *action != "remove")) {
        why = "the Action is neither install nor remove";
        return std::nullopt;
    }
    if (!location || location->empty() || expandedLocation(*location).is_relative()) {
        why = "the Location is not an absolute folder";
        return std::nullopt;
    }
    // Items must be present and non-empty; GtkModules may be absent but not malformed.
    if (!items || items->empty() || !modules) {
        why = "the Items or GtkModules are not lists of relative paths";
        return std::nullopt;
    }
    for (const std::string& item : *items) {
        // Items go straight into Location, so unlike GtkModules they may not contain a slash: lib
        // is accepted, lib/x is not.
        if (fs::path(item).has_parent_path()) {
            why = "the item " + item + " is not a plain name";
            return std::nullopt;
        }
    }
    description.install = *action == "install";
    description.location = expandedLocation(*location);
    description.items = *items;
    description.gtkModules = *modules;
    return description;
}

// Every payload item is checked before anything changes, so a package that lacks one leaves
// Location as it was.
Result install(const fs::path& package, const Description& description) {
    std::error_code error;
    for (const std::string& item : description.items) {
        if (!fs::exists(package / "Contents" / "Payload" / item, error))
            return {false, "the package lacks " + item};
    }
    fs::create_directories(description.location, error);
    if (error)
        return {false, "cannot make " + description.location.string() + ": " + error.message()};
    for (const std::string& item : description.items) {
        // Staging under a hidden name inside Location keeps the final rename on one file system; a
        // leftover from an earlier failed run is cleared first.
        fs::path staged = description.location / ("." + item + ".installing");
        fs::path target = description.location / item;
        fs::remove_all(staged, error);
        // Symlinks in the payload are copied as links, not followed.
        fs::copy(package / "Contents" / "Payload" / item, staged,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        if (!error)
            fs::remove_all(target, error);
        if (!error)
            fs::rename(staged, target, error);
        if (error) {
            // The cleanup reuses error, which remove_all clears on success; the returned message
            // names the item rather than the cause.
            fs::remove_all(staged, error);
            return {false, "cannot install " + item + " into " + description.location.string()};
        }
    }
    // Modules are registered only after every item is in place, by their full path under Location,
    // which is the same string remove later takes out.
    for (const std::string& module : description.gtkModules) {
        fs::path path = description.location / module;
        if (!fs::exists(path, error))
            return {false, "the GTK module " + path.string() + " was not installed"};
        if (!addGtkModule(path.string()))
            return {false, "cannot register the GTK module in " + gtkSettingsFile().string()};
    }
    return {true, "installed into " + description.location.string()};
}

Result remove(const Description& description) {
    // The modules go out of the setting first, so no application starts loading a half-removed one.
    for (const std::string& module : description.gtkModules) {
        if (!removeGtkModule((description.location / module).string()))
            return {false, "cannot unregister the GTK module in " + gtkSettingsFile().string()};
    }
    std::error_code error;
    for (const std::string& item : description.items) {
        // remove_all on a path that does not exist removes nothing and sets no error, so removing
        // an absent item succeeds.
        fs::remove_all(description.location / item, error);
        if (error)
            return {false,
                    "cannot remove " + (description.location / item).string() + ": " + error.message()};
    }
    return {true, "removed from " + description.location.string()};
}

} // namespace

// readDescription fills why only on failure, and it is folded into the message here.
Result runPackage(const fs::path& package) {
    std::string why;
    std::optional<Description> description = readDescription(package, why);
    if (!description)
        return {false, "not an installer package (" + why + ")"};
    return description->install ? install(package, *description) : remove(*description);
}

} // namespace installer
