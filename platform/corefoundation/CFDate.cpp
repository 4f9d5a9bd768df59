// CFDate.cpp - date objects and the current absolute time.
#include <CoreFoundation/CFDate.h>

#include "corefoundation/CFRuntime.h"

#include <cmath>
#include <cstdio>
#include <ctime>

// Seconds between the Unix epoch and the zero of CFAbsoluteTime; CFAbsoluteTimeGetCurrent
// subtracts it from the realtime clock.
const CFTimeInterval kCFAbsoluteTimeIntervalSince1970 = 978307200.0;
const CFTimeInterval kCFAbsoluteTimeIntervalSince1904 = 3061152000.0;

struct __CFDate final : cf::Object {
    explicit __CFDate(CFAbsoluteTime at) : time(at) {}

    CFTypeID typeID() const override { return cf::kDateTypeID; }
    // Dates are equal only when their absolute times match exactly; the static_cast assumes other
    // is a __CFDate.
    bool equals(const cf::Object& other) const override {
        return time == static_cast<const __CFDate&>(other).time;
    }
    CFHashCode hash() const override {
        // Hashes the whole seconds, so equal times hash alike and 10.2 and 10.9 both hash to 10.
        return static_cast<CFHashCode>(static_cast<long long>(std::floor(time)));
    }
    std::string describe() const override {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "<CFDate %.6f>", time);
        return buffer;
    }

    const CFAbsoluteTime time;
};

CFAbsoluteTime CFAbsoluteTimeGetCurrent(void) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The epoch shift is applied to the whole seconds, and the nanoseconds are added as a
    // fraction, so a tv_nsec of 500000000 contributes 0.5.
    return static_cast<double>(now.tv_sec) - kCFAbsoluteTimeIntervalSince1970 + now.tv_nsec / 1e9;
}

CFTypeID CFDateGetTypeID(void) {
    return cf::kDateTypeID;
}

CFDateRef CFDateCreate(CFAllocatorRef, CFAbsoluteTime at) {
    return new __CFDate(at);
}

CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef theDate) {
    // A NULL or non-date argument reads as time 0.0 rather than failing.
    return cf::isType(theDate, cf::kDateTypeID) ? theDate->time : 0.0;
}

CFTimeInterval CFDateGetTimeIntervalSinceDate(CFDateRef theDate, CFDateRef otherDate) {
    return CFDateGetAbsoluteTime(theDate) - CFDateGetAbsoluteTime(otherDate);
}

CFComparisonResult CFDateCompare(CFDateRef theDate, CFDateRef otherDate, void*) {
    CFAbsoluteTime a = CFDateGetAbsoluteTime(theDate);
    CFAbsoluteTime b = CFDateGetAbsoluteTime(otherDate);
    if (a < b)
        return kCFCompareLessThan;
    // Only strict less and greater tests are made, so a NaN on either side compares as
    // kCFCompareEqualTo.
    return a > b ? kCFCompareGreaterThan : kCFCompareEqualTo;
}
