// Object.cpp - reference counting of the AppKit objects.
#include <AppKit/NSObject.h>

#include <cstdio>

void NSObject::release() {
    if (m_retainCount <= 0) {
        std::fprintf(stderr, "NSObject: release of an object that has no reference left\n");
        return;
    }
    if (--m_retainCount == 0)
        delete this;
}
