// Log.cpp - NSLog: one line to standard error with the program's name, and the message to syslog.
#include <AppKit/NSLog.h>

#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/syscall.h>
#include <sys/time.h>
#include <syslog.h>
#include <unistd.h>

namespace {

// Converts to UTF-8 through a buffer of the largest size the encoding could need, plus a
// terminator, then trims it at the terminator. A failed conversion gives an empty string.
std::string utf8Of(CFStringRef string) {
    CFIndex length = CFStringGetLength(string);
    CFIndex capacity = CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8) + 1;
    std::string buffer(size_t(capacity), '\0');
    if (!CFStringGetCString(string, buffer.data(), capacity, kCFStringEncodingUTF8))
        return {};
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

} // namespace

extern "C" void NSLogv(CFStringRef format, va_list arguments) {
    // Nothing is logged for a null format or for a message that cannot be formatted.
    if (!format)
        return;
    CFRetainPtr<CFStringRef> message =
        adoptCF(CFStringCreateWithFormatAndArguments(nullptr, nullptr, format, arguments));
    if (!message)
        return;
    std::string text = utf8Of(message.get());

    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // The stamp has millisecond precision, taken from tv_usec. The brackets hold the process id
    // and the kernel thread id, read by syscall.
    std::fprintf(stderr, "%s.%03ld %s[%ld:%ld] %s\n", stamp, long(now.tv_usec / 1000),
                 program_invocation_short_name, long(getpid()), long(syscall(SYS_gettid)), text.c_str());
    // Flushed so the line appears at once, ahead of anything written later.
    std::fflush(stderr);
    // The message goes through "%s", so any percent signs in it are not read as a format again.
    syslog(LOG_USER | LOG_NOTICE, "%s", text.c_str());
}

extern "C" void NSLog(CFStringRef format, ...) {
    va_list arguments;
    va_start(arguments, format);
    NSLogv(format, arguments);
    va_end(arguments);
}
