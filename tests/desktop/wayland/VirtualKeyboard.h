// VirtualKeyboard.h - one keyboard for a headless sway whose keys stay down between the test's steps: the
// seat sends clients the modifiers of the keyboard that last typed, so keys held across steps must all
// come from the same keyboard (each wtype run is a keyboard of its own, gone when it ends).
#pragma once

#include <chrono>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_proxy;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace waylandstory {

class VirtualKeyboard {
  public:
    // Connects to the compositor named by WAYLAND_DISPLAY and adds a keyboard with a whole US keymap to
    // its first seat. ready() tells whether it did; why() says why not.
    VirtualKeyboard();
    ~VirtualKeyboard();
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    bool ready() const { return m_keyboard != nullptr; }
    const std::string& why() const { return m_why; }

    // Puts the key named by its keysym ("Control_L", "Alt_L", "F6", "Down") down or up, and tells the
    // seat the modifiers held now; returns once the compositor has handled it. Empty on success, else
    // what went wrong.
    std::string press(const char* key);
    std::string release(const char* key);
    // Down, held for the given time, up.
    std::string tap(const char* key, std::chrono::milliseconds hold);

  private:
    std::string send(const char* key, bool down);

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    wl_proxy* m_manager = nullptr;
    wl_proxy* m_keyboard = nullptr;
    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_state = nullptr;
    std::string m_why;
    friend struct VirtualKeyboardRegistry;
};

} // namespace waylandstory
