// NSPasteboard.h - named pasteboards held in this process: typed contents for the Services mechanism.
//
// Ownership: the functions returning CFRetainPtr or NSRef hand the caller a reference of its own;
// a plain CFStringRef result (availableTypeFromArray) is borrowed from the caller's array. Named
// pasteboards live in a process-wide table until releaseGlobally(); nothing here touches the
// desktop's clipboard or selection. Main thread only.
#pragma once

#include <AppKit/NSGeometry.h>
#include <AppKit/NSObject.h>

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

typedef CFStringRef NSPasteboardType;

// A string; dataForType gives it as UTF-8.
extern const NSPasteboardType NSStringPboardType;
// A property list: an array of absolute POSIX paths.
extern const NSPasteboardType NSFilenamesPboardType;

// Names the Mac gives its standard pasteboards; here they are ordinary named pasteboards.
extern const CFStringRef NSGeneralPboard;
extern const CFStringRef NSFindPboard;

class NSPasteboard : public NSObject {
  public:
    // The pasteboard of that name, made empty at first use and shared by every caller of the process
    // until releaseGlobally(). Null for a null or empty name.
    static NSRef<NSPasteboard> pasteboardWithName(CFStringRef name);
    // A new pasteboard under a name no other pasteboard of the process has had.
    static NSRef<NSPasteboard> pasteboardWithUniqueName();
    static NSRef<NSPasteboard> generalPasteboard() { return pasteboardWithName(NSGeneralPboard); }

    CFStringRef name() const { return m_name.get(); }
    // Takes the pasteboard out of the table; holders keep their object, the next pasteboardWithName
    // makes a new empty one.
    void releaseGlobally();

    // Empties the pasteboard and declares the types it will hold, in order of preference (duplicates
    // and non-strings are dropped). The owner is remembered only: data is never asked for lazily.
    // Returns the new change count.
    NSInteger declareTypes(CFArrayRef newTypes, const void* owner);
    // Adds types after the declared ones, keeping the contents; returns the change count.
    NSInteger addTypes(CFArrayRef newTypes, const void* owner);
    // Empties the pasteboard (no types); returns the new change count.
    NSInteger clearContents();
    NSInteger changeCount() const { return m_changeCount; }
    const void* owner() const { return m_owner; }

    // The declared types in order (an empty array when none).
    CFRetainPtr<CFArrayRef> types() const;
    // The first of `types` (in the caller's order) that is declared here; null when none is, or for
    // a null array.
    CFStringRef availableTypeFromArray(CFArrayRef types) const;

    // Each setter keeps an immutable copy and fails (false) for a type not declared, a null value or
    // a null type; setPropertyList also fails for what is not a property list.
    bool setString(CFStringRef string, NSPasteboardType type);
    bool setData(CFDataRef data, NSPasteboardType type);
    bool setPropertyList(CFPropertyListRef propertyList, NSPasteboardType type);

    // Null when the type holds nothing. A string is given as the string; data as UTF-8 text when it
    // is valid UTF-8 (else null).
    CFRetainPtr<CFStringRef> stringForType(NSPasteboardType type) const;
    // Data as it was set; a string as UTF-8; another property list as its XML form.
    CFRetainPtr<CFDataRef> dataForType(NSPasteboardType type) const;
    // The property list as it was set; a string as itself; data parsed as a property list (null when
    // it is none).
    CFRetainPtr<CFPropertyListRef> propertyListForType(NSPasteboardType type) const;

  private:
    explicit NSPasteboard(CFStringRef name);
    ~NSPasteboard() override = default;
    bool setValue(CFTypeRef value, NSPasteboardType type);
    CFTypeRef valueForType(NSPasteboardType type) const;

    CFRetainPtr<CFStringRef> m_name;
    CFRetainPtr<CFMutableArrayRef> m_types;
    CFRetainPtr<CFMutableDictionaryRef> m_values;
    const void* m_owner = nullptr;
    NSInteger m_changeCount = 0;
};
