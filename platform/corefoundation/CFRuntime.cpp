// CFRuntime.cpp - reference counting shared by every Core Foundation object.
#include "corefoundation/CFRuntime.h"

#include <cstdio>

namespace cf {

bool Object::release() const {
    long before = m_refCount.fetch_sub(1, std::memory_order_acq_rel);
    if (before <= 0) {
        // An over-release is a caller's bug; report it rather than free twice.
        std::fprintf(stderr, "CFRelease: object %p released more often than retained\n",
                     static_cast<const void*>(this));
        m_refCount.store(0, std::memory_order_relaxed);
        return false;
    }
    return before == 1;
}

std::string Object::describe() const {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "<CFType %lu %p>", typeID(), static_cast<const void*>(this));
    return buffer;
}

} // namespace cf
