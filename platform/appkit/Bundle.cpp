// Bundle.cpp - NSBundle over CFBundle: resource paths with the English localization, strings tables,
// interface files.
#include <AppKit/NSBundle.h>
#include <AppKit/NSNib.h>

#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

#include "appkit/StringConversion.h"

#include <glib.h>

#include <sys/stat.h>

namespace {

// The localizations looked in, in order, after the resources folder itself for files.
const char* const kLocalizationFolders[] = {"English.lproj", "en.lproj", "Base.lproj"};

// Folders count: a resource may be a folder or a bundle (an installer package, "Example folder").
bool isResource(const std::string& path) {
    // stat succeeds for a file, a folder or anything else that exists, so all of these count as
    // resources.
    struct stat status {};
    return !path.empty() && stat(path.c_str(), &status) == 0;
}

// A null URL gives an empty path, which callers treat as having no resources folder.
std::string pathOfURL(CFURLRef url) {
    if (!url)
        return {};
    CFRetainPtr<CFStringRef> path = adoptCF(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle));
    return appkit::utf8(path.get());
}

// An empty part is dropped and no second slash is added. For example, joined("/R/", "a") and
// joined("/R", "a") both give "/R/a", and joined("/R", "") gives "/R".
std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    if (name.empty())
        return folder;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace

// Built once on first use. It stays null for the whole process when there is no main bundle.
NSBundle* NSBundle::mainBundle() {
    static NSBundle* bundle = [] {
        CFBundleRef main = CFBundleGetMainBundle();
        return main ? new NSBundle(main) : nullptr; // lives as long as the process
    }();
    return bundle;
}

// Null for a null path, or when no URL or no bundle can be made from it.
NSRef<NSBundle> NSBundle::bundleWithPath(CFStringRef path) {
    if (!path)
        return nullptr;
    CFRetainPtr<CFURLRef> url =
        adoptCF(CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true));
    CFRetainPtr<CFBundleRef> bundle = url ? adoptCF(CFBundleCreate(nullptr, url.get())) : nullptr;
    return bundle ? adoptNS(new NSBundle(bundle.get())) : nullptr;
}

NSBundle::NSBundle(CFBundleRef bundle) : m_bundle(bundle) {}

// Null when the bundle has no URL. resourcePath below follows the same rule for the resources
// folder.
CFRetainPtr<CFStringRef> NSBundle::bundlePath() const {
    CFRetainPtr<CFURLRef> url = adoptCF(CFBundleCopyBundleURL(m_bundle.get()));
    return url ? adoptCF(CFURLCopyFileSystemPath(url.get(), kCFURLPOSIXPathStyle)) : nullptr;
}

CFRetainPtr<CFStringRef> NSBundle::resourcePath() const {
    CFRetainPtr<CFURLRef> url = adoptCF(CFBundleCopyResourcesDirectoryURL(m_bundle.get()));
    return url ? adoptCF(CFURLCopyFileSystemPath(url.get(), kCFURLPOSIXPathStyle)) : nullptr;
}

// Returns whatever CFBundleGetIdentifier gives, without taking a reference.
CFStringRef NSBundle::bundleIdentifier() const {
    return CFBundleGetIdentifier(m_bundle.get());
}

CFTypeRef NSBundle::objectForInfoDictionaryKey(CFStringRef key) const {
    return key ? CFBundleGetValueForInfoDictionaryKey(m_bundle.get(), key) : nullptr;
}

CFRetainPtr<CFStringRef> NSBundle::pathForResource(CFStringRef name, CFStringRef type,
                                                   CFStringRef subpath) const {
    std::string fileName = appkit::utf8(name);
    std::string extension = appkit::utf8(type);
    // A leading dot is dropped, so "html" and ".html" find the same file.
    if (!extension.empty() && extension.front() == '.')
        extension.erase(0, 1);
    if (fileName.empty() || fileName.find("..") != std::string::npos)
        return nullptr;
    if (!extension.empty())
        fileName += "." + extension;
    CFRetainPtr<CFURLRef> resourcesURL = adoptCF(CFBundleCopyResourcesDirectoryURL(m_bundle.get()));
    std::string resources = pathOfURL(resourcesURL.get());
    if (resources.empty())
        return nullptr;
    std::string folder = appkit::utf8(subpath);
    std::string candidate = joined(joined(resources, folder), fileName);
    if (isResource(candidate))
        return appkit::cfString(candidate);
    for (const char* localization : kLocalizationFolders) {
        candidate = joined(joined(joined(resources, localization), folder), fileName);
        if (isResource(candidate))
            return appkit::cfString(candidate);
    }
    return nullptr;
}

// Each table is read once per bundle and kept in m_tables. This includes an empty map when no file
// was found, so a missing table is not searched for again. The localization folders are tried
// before the resources folder itself, and the first readable file wins. A key not found answers
// value when it is nonempty, else the key itself. A null key answers value, or an empty string.
CFRetainPtr<CFStringRef> NSBundle::localizedStringForKey(CFStringRef key, CFStringRef value,
                                                         CFStringRef table) const {
    if (!key)
        return appkit::copyOrEmpty(value);
    std::string tableName = appkit::utf8(table);
    if (tableName.empty())
        tableName = "Localizable";
    auto cached = m_tables.find(tableName);
    if (cached == m_tables.end()) {
        std::map<std::string, std::string> entries;
        CFRetainPtr<CFURLRef> resourcesURL = adoptCF(CFBundleCopyResourcesDirectoryURL(m_bundle.get()));
        std::string resources = pathOfURL(resourcesURL.get());
        std::vector<std::string> candidates;
        for (const char* localization : kLocalizationFolders)
            candidates.push_back(joined(joined(resources, localization), tableName + ".strings"));
        candidates.push_back(joined(resources, tableName + ".strings"));
        for (const std::string& candidate : candidates) {
            gchar* contents = nullptr;
            gsize length = 0;
            // With no resources folder nothing is read, and the table stays empty.
            if (!resources.empty() && g_file_get_contents(candidate.c_str(), &contents, &length, nullptr)) {
                entries = parseStringsTable(std::string(contents, length));
                g_free(contents);
                break;
            }
        }
        cached = m_tables.emplace(tableName, std::move(entries)).first;
    }
    // Keys are matched by their UTF-8 form.
    auto found = cached->second.find(appkit::utf8(key));
    if (found != cached->second.end())
        return appkit::cfString(found->second);
    if (value && CFStringGetLength(value) > 0)
        return appkit::copyOrEmpty(value);
    return appkit::copyOrEmpty(key);
}

// Null when the nib cannot be found or made, or when instantiating it with the owner fails.
// Otherwise the nib is returned to the caller.
NSRef<NSNib> NSBundle::loadNibNamed(CFStringRef name, NSNibOwner* owner) const {
    NSRef<NSNib> nib = NSNib::createWithNibNamed(name, const_cast<NSBundle*>(this));
    if (!nib || !nib->instantiateWithOwner(owner))
        return nullptr;
    return nib;
}

CFRetainPtr<CFStringRef> NSLocalizedString(CFStringRef key, CFStringRef comment) {
    return NSLocalizedStringFromTable(key, nullptr, comment);
}

// The comment argument is ignored. Without a main bundle the key itself is the answer.
CFRetainPtr<CFStringRef> NSLocalizedStringFromTable(CFStringRef key, CFStringRef table, CFStringRef) {
    if (NSBundle* bundle = NSBundle::mainBundle())
        return bundle->localizedStringForKey(key, nullptr, table);
    return appkit::copyOrEmpty(key);
}
