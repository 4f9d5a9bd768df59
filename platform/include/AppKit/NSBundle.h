// NSBundle.h - a bundle's resources as AppKit reaches them: localized strings, resource paths and interface
// files.
#pragma once

#include <AppKit/NSObject.h>

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <map>
#include <string>

class NSNib;
class NSNibOwner;

class NSBundle : public NSObject {
  public:
    // The application's bundle (CFBundleGetMainBundle); lives as long as the process. Null when the
    // program does not run from a bundle.
    static NSBundle* mainBundle();
    // Null when the folder is not a bundle.
    static NSRef<NSBundle> bundleWithPath(CFStringRef path);

    CFBundleRef cfBundle() const { return m_bundle.get(); }
    CFRetainPtr<CFStringRef> bundlePath() const;
    // Contents/Resources.
    CFRetainPtr<CFStringRef> resourcePath() const;
    CFStringRef bundleIdentifier() const;
    CFTypeRef objectForInfoDictionaryKey(CFStringRef key) const;

    // The path of Resources/[subpath/]name.type (a localized copy in English.lproj when the plain one
    // is missing); type may be null or empty when name has its extension. Null when there is none.
    CFRetainPtr<CFStringRef> pathForResource(CFStringRef name, CFStringRef type,
                                             CFStringRef subpath = nullptr) const;

    // The string for the key in Resources/English.lproj/<table>.strings (table null or empty:
    // "Localizable"). A key the table lacks gives value, or the key itself when value is null or empty.
    // Tables are read once and kept.
    CFRetainPtr<CFStringRef> localizedStringForKey(CFStringRef key, CFStringRef value,
                                                   CFStringRef table) const;

    // Loads <name>.ui of the resources and connects it to the owner (NSNib::instantiateWithOwner).
    // Null when the file is missing or cannot be instantiated; the NSNib keeps the objects alive.
    NSRef<NSNib> loadNibNamed(CFStringRef name, NSNibOwner* owner) const;

    // Parses the text of an old-style strings file ("key" = "value"; with C comments and backslash
    // escapes \n \t \" \\ \Uxxxx, unquoted words allowed as keys and values, "key"; alone meaning the
    // key itself). Bytes with a UTF-16 byte-order mark are read as UTF-16, others as UTF-8. A malformed
    // entry is skipped up to its closing semicolon; the entries before and after it are kept.
    static std::map<std::string, std::string> parseStringsTable(const std::string& bytes);

  private:
    explicit NSBundle(CFBundleRef bundle);
    ~NSBundle() override = default;

    CFRetainPtr<CFBundleRef> m_bundle;
    mutable std::map<std::string, std::map<std::string, std::string>> m_tables;
};

// The main bundle's string for the key in the default table, the key itself when there is none.
CFRetainPtr<CFStringRef> NSLocalizedString(CFStringRef key, CFStringRef comment);
// The same from the named table.
CFRetainPtr<CFStringRef> NSLocalizedStringFromTable(CFStringRef key, CFStringRef table, CFStringRef comment);
