// DesktopQueries.cpp - the front window's title and the front process's selected text, as UTF-8.
#include "DesktopQueries.h"

#include <Carbon/FrontWindow.h>
#include <Carbon/Processes.h>
#include <Carbon/SelectedText.h>
#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFStringUTF8.h>

namespace scripting {
namespace {

// A hung or slow owner costs a script no more than a press's own wait for the selection.
constexpr CFTimeInterval kSelectionTimeout = 1.0;

} // namespace

std::optional<std::string> frontWindowTitle() {
    CFStringRef copied = nullptr;
    if (CopyFrontWindowTitle(&copied) != noErr || !copied)
        return std::nullopt;
    CFRetainPtr<CFStringRef> title = adoptCF(copied);
    return CFStringToUTF8(title.get());
}

std::optional<std::string> primarySelection() {
    ProcessSerialNumber front = {0, 0};
    if (GetFrontProcess(&front) != noErr)
        return std::nullopt;
    CFStringRef copied = nullptr;
    if (CopyProcessSelectedText(&front, kSelectionTimeout, &copied) != noErr || !copied)
        return std::nullopt;
    CFRetainPtr<CFStringRef> text = adoptCF(copied);
    return CFStringToUTF8(text.get());
}

} // namespace scripting
