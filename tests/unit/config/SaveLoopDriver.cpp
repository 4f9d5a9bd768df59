// SaveLoopDriver.cpp - saves the shortcut list through the configuration application's own controller in a
// loop and reports each save once it has returned; the kill tests stop it with SIGKILL at random moments.
//
// Usage: prefs_save_loop FIRST COUNT
// Save number N (N = FIRST, FIRST+1, ...; COUNT saves, 0 = until killed) stores 1 + N % 8 records, every
// one with key code N, so a reader can tell which save a file holds and that it holds one save whole.
// "N\n" is written to standard output, in one write, only after savePreferences() returned for it.
#include <KeyvaneController.h>
#include <ShortcutList.h>

#include <CoreFoundation/CoreFoundation.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

CFRetainPtr<CFStringRef> commandName(long index) {
    std::string name = "Command " + std::to_string(index);
    return adoptCF(CFStringCreateWithCString(kCFAllocatorDefault, name.c_str(), kCFStringEncodingUTF8));
}

// The line goes out in one write(2), so a kill never leaves half of it in the pipe.
bool reportCompleted(long sequence) {
    std::string line = std::to_string(sequence) + "\n";
    return ::write(STDOUT_FILENO, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FIRST COUNT\n", argv[0]);
        return 2;
    }
    long first = std::strtol(argv[1], nullptr, 10);
    long count = std::strtol(argv[2], nullptr, 10);

    KeyvaneController controller;
    CFMutableArrayRef list = controller.getShortcutList();
    for (long sequence = first; count == 0 || sequence < first + count; ++sequence) {
        CFArrayRemoveAllValues(list);
        for (long index = 0; index <= sequence % 8; ++index)
            AddShortcut(list, CFSTR("Kill Test.plugin"), CFSTR("/"), commandName(index).get(), CFSTR("k"),
                        0x100, static_cast<SInt32>(sequence), false);
        controller.savePreferences();
        if (!reportCompleted(sequence))
            return 1;
    }
    return 0;
}
