// NSObject.h - the reference-counted base of the AppKit classes and NSRef, the holder that owns one
// reference.
//
// C++ only. Ownership works like Core Foundation's: an AppKit object starts with one reference that
// belongs to whoever made it (the create() factories hand it back inside an NSRef), retain() adds one,
// release() gives one back and deletes the object at zero. Containers retain what they hold (a window
// its content view, a view its subviews, a menu its items, an item its submenu, a running animation its
// targets and itself); delegates, targets and back pointers (superview, window, menu) are not retained.
// Objects live on the heap only (destructors are protected) and on the main thread only.
#pragma once

#include <AppKit/NSGeometry.h>

#include <cstddef>
#include <functional>
#include <utility>

class NSObject {
  public:
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;

    void retain() { ++m_retainCount; }
    // Deletes the object when the last reference goes; releasing an object that has none left is
    // reported on standard error and ignored.
    void release();
    long retainCount() const { return m_retainCount; }

    // The number that tells senders apart in a shared action (controls and menu items set it); 0 here.
    virtual NSInteger tag() const { return 0; }

  protected:
    NSObject() = default;
    virtual ~NSObject() = default;

  private:
    long m_retainCount = 1;
};

// Owns one reference to an AppKit object: copying retains, destruction releases.
template <typename T> class NSRef {
  public:
    NSRef() = default;
    NSRef(std::nullptr_t) {}
    // Retains: the holder gets a reference of its own.
    NSRef(T* object) : m_object(object) {
        if (m_object)
            m_object->retain();
    }
    NSRef(const NSRef& other) : NSRef(other.m_object) {}
    NSRef(NSRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    template <typename U> NSRef(const NSRef<U>& other) : NSRef(static_cast<T*>(other.get())) {}
    template <typename U> NSRef(NSRef<U>&& other) noexcept : m_object(other.leakRef()) {}
    ~NSRef() { clear(); }

    NSRef& operator=(NSRef other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    // Hands the reference to the caller, who releases it.
    T* leakRef() { return std::exchange(m_object, nullptr); }
    void clear() {
        if (T* object = std::exchange(m_object, nullptr))
            object->release();
    }

    template <typename U> friend NSRef<U> adoptNS(U* object);

  private:
    T* m_object = nullptr;
};

// Takes over the reference of a freshly made object without retaining it again.
template <typename T> NSRef<T> adoptNS(T* object) {
    NSRef<T> holder;
    holder.m_object = object;
    return holder;
}

// An action as an interface file or a control sends it: the sender is the control or menu item.
using NSAction = std::function<void(NSObject* sender)>;

template <typename T, typename U> bool operator==(const NSRef<T>& a, const NSRef<U>& b) {
    return a.get() == b.get();
}
template <typename T> bool operator==(const NSRef<T>& a, const T* b) {
    return a.get() == b;
}
template <typename T> bool operator==(const NSRef<T>& a, std::nullptr_t) {
    return !a.get();
}
