// CFObject.cpp - the calls every CF object answers (retain, release, equality, hash, description) and
// kCFNull.
#include "corefoundation/CFInternal.h"
#include "corefoundation/CFRuntime.h"
#include "corefoundation/CFStringEncoding.h"

#include <climits>
#include <cstdio>

// Implements the calls that accept any CF reference, such as retain, release, equality, hash and
// description, by dispatching through cf::Object's virtual methods, and defines the shared kCFNull
// constant. Each entry point reports a NULL argument on stderr and returns NULL, 0 or false
// instead of dereferencing it. Retain and release skip immortal objects, so constants such as the
// static null object are never counted or deleted.
struct __CFNull final : cf::Object {
    __CFNull() { makeImmortal(); }
    CFTypeID typeID() const override { return cf::kNullTypeID; }
    std::string describe() const override { return "<CFNull>"; }
};

namespace {
// Its constructor makes it immortal, so CFRelease never tries to delete this static object.
__CFNull nullObject;

void reportNull(const char* function) {
    std::fprintf(stderr, "%s: called with NULL\n", function);
}
} // namespace

extern "C" {

const CFNullRef kCFNull = &nullObject;

CFTypeID CFNullGetTypeID(void) {
    return cf::kNullTypeID;
}

CFTypeRef CFRetain(CFTypeRef cf) {
    if (!cf) {
        reportNull("CFRetain");
        return nullptr;
    }
    const cf::Object* object = cf::object(cf);
    if (!object->immortal())
        object->retain();
    return cf;
}

void CFRelease(CFTypeRef cf) {
    if (!cf) {
        reportNull("CFRelease");
        return;
    }
    const cf::Object* object = cf::object(cf);
    if (object->immortal())
        return;
    // release() returns true only when the count goes from 1 to 0; an over-release returns false,
    // so the object is not freed twice.
    if (object->release())
        delete object;
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
    if (!cf) {
        reportNull("CFGetRetainCount");
        return 0;
    }
    const cf::Object* object = cf::object(cf);
    // Immortal objects report LONG_MAX instead of the stored count, which retain and release never
    // change for them.
    return object->immortal() ? LONG_MAX : object->refCount();
}

CFTypeID CFGetTypeID(CFTypeRef cf) {
    if (!cf) {
        reportNull("CFGetTypeID");
        return 0;
    }
    return cf::object(cf)->typeID();
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
    // The same pointer equals itself, but two NULLs compare false and are not reported.
    if (a == b)
        return a != nullptr;
    if (!a || !b) {
        reportNull("CFEqual");
        return false;
    }
    const cf::Object* first = cf::object(a);
    const cf::Object* second = cf::object(b);
    // Type IDs are compared first, so equals() only sees an object of its own type, which the
    // static_cast in subclasses such as __CFString depends on.
    return first->typeID() == second->typeID() && first->equals(*second);
}

CFHashCode CFHash(CFTypeRef cf) {
    if (!cf) {
        reportNull("CFHash");
        return 0;
    }
    return cf::object(cf)->hash();
}

CFStringRef CFCopyDescription(CFTypeRef cf) {
    if (!cf) {
        reportNull("CFCopyDescription");
        return nullptr;
    }
    return cf::createString(cf::encoding::fromUTF8Lenient(cf::object(cf)->describe()));
}

CFStringRef CFCopyTypeIDDescription(CFTypeID typeID) {
    static const char* const names[] = {nullptr,
                                        "CFNull",
                                        "CFBoolean",
                                        "CFNumber",
                                        "CFString",
                                        "CFData",
                                        "CFArray",
                                        "CFDictionary",
                                        "CFUUID",
                                        "CFURL",
                                        "CFBundle",
                                        "CFPlugIn",
                                        "CFPlugInInstance",
                                        "CFRunLoop",
                                        "CFRunLoopSource",
                                        "CFRunLoopTimer",
                                        "CFMessagePort",
                                        "CFSet"};
    // Index 0 and IDs past the table fall back to the generic name, including kDateTypeID (18) and
    // every later ID.
    if (typeID == 0 || typeID >= sizeof names / sizeof names[0])
        return cf::createString("CFType");
    return cf::createString(names[typeID]);
}

void CFShow(CFTypeRef cf) {
    std::string text = cf::describe(cf);
    std::fprintf(stderr, "%s\n", text.c_str());
}

} // extern "C"
