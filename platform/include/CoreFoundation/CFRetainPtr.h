/* CFRetainPtr.h - a C++ holder that owns one reference to a Core Foundation object.
 *
 * Ownership: constructing from a raw reference retains it; adoptCF() takes over the +1 reference of a
 * Create or Copy result without retaining; leakRef() hands the reference back to the caller; outPtr()
 * is the out-parameter entry of an empty holder. */
#ifndef MACPLATFORM_CFRETAINPTR_H
#define MACPLATFORM_CFRETAINPTR_H

#ifdef __cplusplus

#include <CoreFoundation/CFBase.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <utility>

template <typename T> class CFRetainPtr;
template <typename T> CFRetainPtr<T> adoptCF(T object);

template <typename T> class CFRetainPtr {
  public:
    CFRetainPtr() = default;
    CFRetainPtr(std::nullptr_t) {}
    // Retains: the holder gets a reference of its own.
    CFRetainPtr(T object) : m_object(object) {
        if (m_object)
            CFRetain(m_object);
    }
    CFRetainPtr(const CFRetainPtr& other) : CFRetainPtr(other.m_object) {}
    CFRetainPtr(CFRetainPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    // From a holder of a more specific reference (CFMutableStringRef to CFStringRef, say).
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U, T> && !std::is_same_v<U, T>>>
    CFRetainPtr(const CFRetainPtr<U>& other) : CFRetainPtr(static_cast<T>(other.get())) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U, T> && !std::is_same_v<U, T>>>
    CFRetainPtr(CFRetainPtr<U>&& other) noexcept : m_object(other.leakRef()) {}
    ~CFRetainPtr() { clear(); }

    CFRetainPtr& operator=(const CFRetainPtr& other) {
        CFRetainPtr copy(other);
        swap(copy);
        return *this;
    }
    CFRetainPtr& operator=(CFRetainPtr&& other) noexcept {
        CFRetainPtr moved(std::move(other));
        swap(moved);
        return *this;
    }
    CFRetainPtr& operator=(std::nullptr_t) {
        clear();
        return *this;
    }

    T get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    // Gives up ownership without releasing: the caller now owns the +1 reference.
    [[nodiscard]] T leakRef() { return std::exchange(m_object, nullptr); }

    void clear() {
        if (T old = std::exchange(m_object, nullptr))
            CFRelease(old);
    }

    // Replaces the held object with a +1 reference the caller already owns.
    void adopt(T object) {
        clear();
        m_object = object;
    }

    void swap(CFRetainPtr& other) noexcept { std::swap(m_object, other.m_object); }

    // For "create into" calls that store a +1 reference through an out-parameter:
    //     SomeCopyFunction(&holder.outPtr()) -- the holder adopts what the call stores.
    // Stops the process if the holder is not empty: the call would overwrite, and so leak, its reference.
    T& outPtr() {
        if (m_object) {
            std::fputs("CFRetainPtr::outPtr: the holder still owns a reference\n", stderr);
            std::abort();
        }
        return m_object;
    }

    friend bool operator==(const CFRetainPtr& a, const CFRetainPtr& b) { return a.m_object == b.m_object; }
    friend bool operator==(const CFRetainPtr& a, T b) { return a.m_object == b; }

  private:
    friend CFRetainPtr adoptCF<T>(T object);
    struct AdoptTag {};
    CFRetainPtr(T object, AdoptTag) : m_object(object) {}

    T m_object = nullptr;
};

// Takes over a +1 reference (the result of a Create or Copy call).
template <typename T> [[nodiscard]] CFRetainPtr<T> adoptCF(T object) {
    return CFRetainPtr<T>(object, typename CFRetainPtr<T>::AdoptTag{});
}

// Retains a borrowed reference (the result of a Get call).
template <typename T> CFRetainPtr<T> retainPtr(T object) {
    return CFRetainPtr<T>(object);
}

#endif

#endif
