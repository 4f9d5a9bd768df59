// VirtualPointer.h - a pointer for a headless sway, which has no input devices: the seat has a pointer
// while this object lives, so that clients get pointer events, and the test moves and clicks it.
#pragma once

#include <string>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_proxy;

namespace waylandstory {

class VirtualPointer {
  public:
    // Connects to the compositor named by WAYLAND_DISPLAY and adds a pointer to its first seat.
    // ready() tells whether it did; why() says why not.
    VirtualPointer();
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    bool ready() const { return m_pointer != nullptr; }
    const std::string& why() const { return m_why; }

    // Moves the pointer to a point of the output layout, whose size is given.
    void moveTo(int x, int y, int layoutWidth, int layoutHeight);
    // Presses and releases the left button, held as a hand holds it.
    void click();

  private:
    void flush();

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    wl_proxy* m_manager = nullptr;
    wl_proxy* m_pointer = nullptr;
    std::string m_why;
    friend struct VirtualPointerRegistry;
};

} // namespace waylandstory
