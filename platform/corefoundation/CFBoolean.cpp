// CFBoolean.cpp - the two boolean constants.
#include "corefoundation/CFRuntime.h"

#include <CoreFoundation/CFNumber.h>

// Holds a fixed value and hashes to 1 or 0. The only instances are the two static objects below,
// and each one calls makeImmortal in its constructor.
struct __CFBoolean final : cf::Object {
    explicit __CFBoolean(bool value) : value(value) { makeImmortal(); }
    CFTypeID typeID() const override { return cf::kBooleanTypeID; }
    CFHashCode hash() const override { return value ? 1 : 0; }
    std::string describe() const override { return value ? "true" : "false"; }
    const bool value;
};

namespace {
__CFBoolean trueObject(true);
__CFBoolean falseObject(false);
} // namespace

extern "C" {

// The public constants point at those two objects, so comparing against them by identity works.
const CFBooleanRef kCFBooleanTrue = &trueObject;
const CFBooleanRef kCFBooleanFalse = &falseObject;

CFTypeID CFBooleanGetTypeID(void) {
    return cf::kBooleanTypeID;
}

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    // Any non-boolean argument reads as false.
    return cf::isType(boolean, cf::kBooleanTypeID) && boolean->value;
}

} // extern "C"
