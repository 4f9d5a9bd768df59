// NSException.h - the application framework's exception: a name and a reason, the one kind the agent catches
// where the platform calls in.
#pragma once

#include <CoreFoundation/CFRetainPtr.h>
#include <CoreFoundation/CFString.h>

#include <exception>

class NSException : public std::exception {
  public:
    NSException(CFStringRef name, CFStringRef reason) : m_name(name), m_reason(reason) {}

    CFStringRef name() const { return m_name.get(); }
    CFStringRef reason() const { return m_reason.get(); }
    // "name: reason", for the log (a new string the caller releases).
    CFStringRef copyDescription() const {
        return CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("%@: %@"),
                                        m_name ? m_name.get() : CFSTR("NSException"),
                                        m_reason ? m_reason.get() : CFSTR(""));
    }
    const char* what() const noexcept override { return "NSException"; }

  private:
    CFRetainPtr<CFStringRef> m_name;
    CFRetainPtr<CFStringRef> m_reason;
};
