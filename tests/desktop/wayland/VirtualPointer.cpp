// VirtualPointer.cpp - wlroots' virtual pointer protocol, its few requests described here by hand.
#include "VirtualPointer.h"

#include <wayland-client.h>

#include <linux/input-event-codes.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace waylandstory {

namespace {

// The requests, in the protocol's order (version 1): what each is called and its arguments' types.
const wl_interface* noTypes[5] = {};
// Listed in the protocol's order, because the index is the opcode; only motion_absolute, button,
// frame and destroy are ever sent.
const wl_message pointerRequests[] = {
    {"motion", "uff", noTypes},   {"motion_absolute", "uuuuu", noTypes},
    {"button", "uuu", noTypes},   {"axis", "uuf", noTypes},
    {"frame", "", noTypes},       {"axis_source", "u", noTypes},
    {"axis_stop", "uu", noTypes}, {"axis_discrete", "uufi", noTypes},
    {"destroy", "", noTypes},
};
// Version 1 with nine requests and no events.
const wl_interface pointerInterface = {"zwlr_virtual_pointer_v1", 1, 9, pointerRequests, 0, nullptr};
const wl_interface* createTypes[] = {&wl_seat_interface, &pointerInterface};
// "?on": the seat may be null; the new pointer follows. The constructor always passes the seat it
// found.
const wl_message managerRequests[] = {{"create_virtual_pointer", "?on", createTypes},
                                      {"destroy", "", noTypes}};
const wl_interface managerInterface = {"zwlr_virtual_pointer_manager_v1", 1, 2, managerRequests, 0, nullptr};

// These values must equal the positions in pointerRequests.
enum PointerRequest : uint32_t { motionAbsolute = 1, button = 2, frame = 4, destroyPointer = 8 };
enum ManagerRequest : uint32_t { createPointer = 0, destroyManager = 1 };

uint32_t now() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

// Binds the first seat and the first manager announced; any later ones are ignored because the
// member is already set.
struct VirtualPointerRegistry {
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        auto* self = static_cast<VirtualPointer*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->m_seat)
            self->m_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, managerInterface.name) == 0 && !self->m_manager)
            self->m_manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &managerInterface, 1));
    }
    static void globalRemove(void*, wl_registry*, uint32_t) {}
};

namespace {
const wl_registry_listener registryListener = {VirtualPointerRegistry::global,
                                               VirtualPointerRegistry::globalRemove};
} // namespace

// On failure m_why holds the reason and m_pointer stays null, so moveTo() and click() do nothing.
VirtualPointer::VirtualPointer() {
    m_display = wl_display_connect(nullptr);
    if (!m_display) {
        m_why = "cannot connect to the compositor";
        return;
    }
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &registryListener, this);
    wl_display_roundtrip(m_display);
    if (!m_seat || !m_manager) {
        m_why = "the compositor offers no virtual pointer";
        return;
    }
    m_pointer = wl_proxy_marshal_constructor(m_manager, createPointer, &pointerInterface, m_seat, nullptr);
    wl_display_roundtrip(m_display);
}

// The pointer is destroyed before its manager, and the roundtrip sends the destroy requests before
// disconnecting.
VirtualPointer::~VirtualPointer() {
    if (m_pointer) {
        wl_proxy_marshal(m_pointer, destroyPointer);
        wl_proxy_destroy(m_pointer);
    }
    if (m_manager) {
        wl_proxy_marshal(m_manager, destroyManager);
        wl_proxy_destroy(m_manager);
    }
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display) {
        wl_display_roundtrip(m_display);
        wl_display_disconnect(m_display);
    }
}

// frame closes the group of events just sent; the roundtrip returns once the compositor has
// handled it.
void VirtualPointer::flush() {
    wl_proxy_marshal(m_pointer, frame);
    wl_display_roundtrip(m_display);
}

// The position is read against the given extent: x=960, y=540 with 1920x1080 is the centre of the
// layout.
void VirtualPointer::moveTo(int x, int y, int layoutWidth, int layoutHeight) {
    if (!m_pointer)
        return;
    wl_proxy_marshal(m_pointer, motionAbsolute, now(), uint32_t(x), uint32_t(y), uint32_t(layoutWidth),
                     uint32_t(layoutHeight));
    flush();
}

void VirtualPointer::click() {
    if (!m_pointer)
        return;
    // Left button from the evdev codes; each state change is framed and flushed by itself, with
    // 100 ms held in between.
    wl_proxy_marshal(m_pointer, button, now(), uint32_t(BTN_LEFT), uint32_t(WL_POINTER_BUTTON_STATE_PRESSED));
    flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    wl_proxy_marshal(m_pointer, button, now(), uint32_t(BTN_LEFT),
                     uint32_t(WL_POINTER_BUTTON_STATE_RELEASED));
    flush();
}

} // namespace waylandstory
