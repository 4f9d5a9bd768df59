// DesktopQueries.cpp - the front window's title and the front process's selected text, as UTF-8.
#include "DesktopQueries.h"

#include <Carbon/FrontWindow.h>
#include <Carbon/Processes.h>
#include <Carbon/SelectedText.h>
#include <CoreFoundation/CFRetainPtr.h>

namespace scripting {
namespace {

// A hung or slow owner costs a script no more than this.
constexpr CFTimeInterval kSelectionTimeout = 0.25;

std::string utf8Of(CFStringRef text) {
    CFIndex length = CFStringGetLength(text);
    CFIndex bytes = 0;
    CFStringGetBytes(text, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false, nullptr, 0, &bytes);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    CFStringGetBytes(text, CFRangeMake(0, length), kCFStringEncodingUTF8, 0, false,
                     reinterpret_cast<UInt8*>(utf8.data()), bytes, nullptr);
    return utf8;
}

} // namespace

std::optional<std::string> frontWindowTitle() {
    CFStringRef copied = nullptr;
    if (CopyFrontWindowTitle(&copied) != noErr || !copied)
        return std::nullopt;
    CFRetainPtr<CFStringRef> title = adoptCF(copied);
    return utf8Of(title.get());
}

std::optional<std::string> primarySelection() {
    ProcessSerialNumber front = {0, 0};
    if (GetFrontProcess(&front) != noErr)
        return std::nullopt;
    CFStringRef copied = nullptr;
    if (CopyProcessSelectedText(&front, kSelectionTimeout, &copied) != noErr || !copied)
        return std::nullopt;
    CFRetainPtr<CFStringRef> text = adoptCF(copied);
    return utf8Of(text.get());
}

} // namespace scripting
