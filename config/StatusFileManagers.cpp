// StatusFileManagers.cpp - the file managers' row: a line for each installed file manager.
#include "StatusController.h"

#include <AppKit/NSTextField.h>
#include <CoreFoundation/CFString.h>

#include <cstdlib>

namespace {

CFStringRef keyFor(const FileManagerExtensionLine& line) {
    switch (line.state) {
    case FileManagerExtensionState::inPlace:
        return CFSTR("FileManager_Extension_InPlace");
    case FileManagerExtensionState::missing:
        return line.inDebianPackage ? CFSTR("FileManager_Extension_Missing")
                                    : CFSTR("FileManager_Extension_Missing_NotPackaged");
    case FileManagerExtensionState::notBuilt:
        break;
    }
    return CFSTR("FileManager_Extension_NotBuilt");
}

} // namespace

void StatusController::fileManagersStatusChanged() {
    if (!mFileManagersText)
        return;
    const char* path = std::getenv("PATH");
    std::vector<FileManagerExtensionLine> lines =
        FileManagerExtensionLines(mFileManagers, mSearchPath ? *mSearchPath : std::string(path ? path : ""));
    CFRetainPtr<CFMutableStringRef> text = adoptCF(CFStringCreateMutable(nullptr, 0));
    for (const FileManagerExtensionLine& line : lines) {
        CFRetainPtr<CFStringRef> name =
            adoptCF(CFStringCreateWithCString(nullptr, line.name.c_str(), kCFStringEncodingUTF8));
        CFRetainPtr<CFStringRef> format = localized(keyFor(line));
        CFRetainPtr<CFStringRef> sentence =
            adoptCF(CFStringCreateWithFormat(nullptr, nullptr, format.get(), name.get()));
        // A blank line between file managers, as the panel's rows stand apart.
        if (CFStringGetLength(text.get()) > 0)
            CFStringAppend(text.get(), CFSTR("\n\n"));
        CFStringAppend(text.get(), sentence ? sentence.get() : format.get());
    }
    // Checked each time the window becomes key: a label set again to the same text would lay out again.
    CFStringRef shown = mFileManagersText->stringValue();
    if (!shown || CFStringCompare(shown, text.get(), 0) != kCFCompareEqualTo)
        mFileManagersText->setStringValue(text.get());
    mFileManagersText->setHidden(lines.empty());
}
