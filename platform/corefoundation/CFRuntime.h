// CFRuntime.h - the object model behind every Core Foundation reference of the layer (internal).
//
// Every CF object is a C++ object derived from cf::Object; a CFTypeRef points at it. Public opaque
// types (struct __CFString and so on) are defined in the implementation as classes derived from
// cf::Object, so a CFStringRef converts to its object with a static_cast.
#pragma once

#include <CoreFoundation/CFBase.h>

#include <atomic>
#include <string>

namespace cf {

// Type IDs of the layer's classes. New classes take the next free number.
enum TypeID : CFTypeID {
    kNullTypeID = 1,
    kBooleanTypeID,
    kNumberTypeID,
    kStringTypeID,
    kDataTypeID,
    kArrayTypeID,
    kDictionaryTypeID,
    kUUIDTypeID,
    kURLTypeID,
    kBundleTypeID,
    kPlugInTypeID,
    kPlugInInstanceTypeID,
    kRunLoopTypeID,
    kRunLoopSourceTypeID,
    kRunLoopTimerTypeID,
    kMessagePortTypeID,
    kSetTypeID,
    kDateTypeID,
    kErrorTypeID,
    kFileDescriptorTypeID,
    kFirstFreeTypeID
};

class Object {
  public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    virtual CFTypeID typeID() const = 0;
    // Value equality as CFEqual defines it; only called with an object of the same type ID.
    virtual bool equals(const Object& other) const { return this == &other; }
    virtual CFHashCode hash() const { return reinterpret_cast<CFHashCode>(this); }
    virtual std::string describe() const;

    void retain() const { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // Returns true when the last reference went away (the caller deletes).
    bool release() const;
    long refCount() const { return m_refCount.load(std::memory_order_relaxed); }
    // Constants (kCFBooleanTrue, kCFNull, literal strings) ignore retain and release.
    void makeImmortal() { m_immortal = true; }
    bool immortal() const { return m_immortal; }

  private:
    mutable std::atomic<long> m_refCount{1};
    bool m_immortal = false;
};

inline const Object* object(CFTypeRef ref) {
    return static_cast<const Object*>(ref);
}

// True when `ref` is non-null and of the given type.
inline bool isType(CFTypeRef ref, CFTypeID type) {
    return ref && object(ref)->typeID() == type;
}

} // namespace cf
