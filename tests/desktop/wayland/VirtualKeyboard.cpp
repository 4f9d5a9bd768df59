// VirtualKeyboard.cpp - the virtual keyboard protocol (wlroots, unstable v1), its few requests described
// here by hand as Debian ships no description of it; the keymap is xkbcommon's US layout, sent in a
// memory file.
#include "VirtualKeyboard.h"

#include <Posix/UniqueFd.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace waylandstory {

namespace {

// The requests take no object arguments, so each message's type list points into this all-null
// array; four entries cover the longest signature, "uuuu" of modifiers.
const wl_interface* noTypes[4] = {};
// Listed in the protocol's order, because a request's index here is its opcode on the wire (see
// KeyboardRequest); "keymap" sends format, file descriptor and size.
const wl_message keyboardRequests[] = {
    {"keymap", "uhu", noTypes},
    {"key", "uuu", noTypes},
    {"modifiers", "uuuu", noTypes},
    {"destroy", "", noTypes},
};
// Version 1, four requests, no events: nothing from the compositor is ever dispatched to the
// keyboard proxy.
const wl_interface keyboardInterface = {"zwp_virtual_keyboard_v1", 1, 4, keyboardRequests, 0, nullptr};
// Matches create_virtual_keyboard's "on": an existing seat object, then the new keyboard, typed
// with keyboardInterface.
const wl_interface* createTypes[] = {&wl_seat_interface, &keyboardInterface};
const wl_message managerRequests[] = {{"create_virtual_keyboard", "on", createTypes}};
const wl_interface managerInterface = {"zwp_virtual_keyboard_manager_v1", 1, 1, managerRequests, 0, nullptr};

// These opcodes must stay equal to the positions in keyboardRequests; reordering either one sends
// the wrong request.
enum KeyboardRequest : uint32_t { keymap = 0, key = 1, modifiers = 2, destroyKeyboard = 3 };
enum ManagerRequest : uint32_t { createKeyboard = 0 };

// Milliseconds of the steady clock cut to 32 bits for the event timestamps, so the value wraps
// around.
uint32_t now() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The first key code whose first level gives the keysym, or 0.
xkb_keycode_t codeOf(xkb_keymap* keymap, xkb_keysym_t wanted) {
    // Scans every key code in the keymap and looks only at layout 0, level 0, so a keysym reached
    // only with Shift (for example "A") finds no key and the result is 0.
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap);
         ++code) {
        const xkb_keysym_t* symbols = nullptr;
        // For a code with no symbols the count is 0 and the inner loop does nothing.
        int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &symbols);
        for (int i = 0; i < count; ++i)
            if (symbols[i] == wanted)
                return code;
    }
    return 0;
}

} // namespace

// Binds the first seat and the first manager announced; later ones are ignored because the member
// is already set.
struct VirtualKeyboardRegistry {
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        auto* self = static_cast<VirtualKeyboard*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->m_seat)
            self->m_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, managerInterface.name) == 0 && !self->m_manager)
            self->m_manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &managerInterface, 1));
    }
    static void globalRemove(void*, wl_registry*, uint32_t) {}
};

namespace {
const wl_registry_listener registryListener = {VirtualKeyboardRegistry::global,
                                               VirtualKeyboardRegistry::globalRemove};
} // namespace

// Steps run in order: keymap, connection, globals, keymap file, keyboard. Any failure stores a
// reason in m_why and returns with m_keyboard null, so ready() is false and send() returns that
// reason; the destructor frees whatever was made.
VirtualKeyboard::VirtualKeyboard() {
    m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    m_keymap =
        m_context ? xkb_keymap_new_from_names(m_context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    if (!m_keymap) {
        m_why = "xkbcommon cannot compile a US keymap";
        return;
    }
    m_state = xkb_state_new(m_keymap);
    m_display = wl_display_connect(nullptr);
    if (!m_display) {
        m_why = "cannot connect to the compositor";
        return;
    }
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &registryListener, this);
    // One roundtrip makes the compositor announce its globals, so global() has run for all of them
    // before the check below.
    wl_display_roundtrip(m_display);
    if (!m_seat || !m_manager) {
        m_why = "the compositor offers no virtual keyboard";
        return;
    }
    char* text = xkb_keymap_get_as_string(m_keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    // The size counts the terminating NUL, so the compositor reads a terminated string from the
    // mapping.
    size_t size = std::strlen(text) + 1;
    posix::UniqueFd file(memfd_create("virtual-keyboard-keymap", MFD_CLOEXEC));
    // A short write counts as a failure, just like a missing memory file.
    bool written = file && write(file.get(), text, size) == ssize_t(size);
    std::free(text);
    if (!written) {
        m_why = "cannot write the keymap into a memory file";
        return;
    }
    // The trailing nullptr fills the new_id slot of the "on" signature; the seat fills the "o".
    m_keyboard = wl_proxy_marshal_constructor(m_manager, createKeyboard, &keyboardInterface, m_seat, nullptr);
    // The file is duplicated as the request is sent; ours closes with its owner.
    wl_proxy_marshal(m_keyboard, keymap, uint32_t(WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1), file.get(),
                     uint32_t(size));
    // The roundtrip brings back any protocol error caused by the create or keymap requests; the
    // keyboard is then dropped so ready() reports false.
    if (wl_display_roundtrip(m_display) < 0) {
        m_why = "the compositor refused the virtual keyboard";
        wl_proxy_destroy(m_keyboard);
        m_keyboard = nullptr;
    }
}

// Each proxy sends its destroy request before being freed, and the final roundtrip makes sure
// these requests reach the compositor before disconnecting.
VirtualKeyboard::~VirtualKeyboard() {
    if (m_keyboard) {
        wl_proxy_marshal(m_keyboard, destroyKeyboard);
        wl_proxy_destroy(m_keyboard);
    }
    if (m_manager)
        wl_proxy_destroy(m_manager);
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display) {
        wl_display_roundtrip(m_display);
        wl_display_disconnect(m_display);
    }
    if (m_state)
        xkb_state_unref(m_state);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    if (m_context)
        xkb_context_unref(m_context);
}

std::string VirtualKeyboard::send(const char* name, bool down) {
    if (!m_keyboard)
        return m_why;
    xkb_keysym_t symbol = xkb_keysym_from_name(name, XKB_KEYSYM_NO_FLAGS);
    // An unknown keysym name gives NoSymbol, which skips the search and leads to the same "no key
    // gives" error.
    xkb_keycode_t code = symbol == XKB_KEY_NoSymbol ? 0 : codeOf(m_keymap, symbol);
    if (!code)
        return std::string("no key gives ") + name;
    // Key codes on the wire are evdev's, 8 below XKB's.
    wl_proxy_marshal(m_keyboard, key, now(), uint32_t(code - 8),
                     uint32_t(down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED));
    // The local state is updated after the key is sent, so the modifiers sent next include this
    // key: pressing Control_L sets Control in the depressed mask, and releasing it clears it.
    xkb_state_update_key(m_state, code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    wl_proxy_marshal(m_keyboard, modifiers, xkb_state_serialize_mods(m_state, XKB_STATE_MODS_DEPRESSED),
                     xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LATCHED),
                     xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LOCKED),
                     xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE));
    // Waiting for the roundtrip means the compositor has handled both requests before the caller's
    // next step.
    if (wl_display_roundtrip(m_display) < 0)
        return "the connection to the compositor broke";
    return {};
}

std::string VirtualKeyboard::press(const char* name) {
    return send(name, true);
}

std::string VirtualKeyboard::release(const char* name) {
    return send(name, false);
}

// If the press fails, nothing is released and the press error is returned.
std::string VirtualKeyboard::tap(const char* name, std::chrono::milliseconds hold) {
    std::string error = press(name);
    if (!error.empty())
        return error;
    std::this_thread::sleep_for(hold);
    return release(name);
}

} // namespace waylandstory
