// HotKeyTestSupport.h - XTest key presses, a second X client, and running X events until a condition.
#pragma once

#include "carbon/X11Connection.h"

#include <Carbon/CarbonEvents.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <XConnection.h>

#include <chrono>
#include <functional>
#include <poll.h>
#include <vector>

namespace hotkeytest {

// Drains the layer's X connection (as the run loop does) until the condition holds; false when it
// has not after a generous deadline, which only a broken build reaches.
inline bool runUntil(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
        carbon::x11::drainConnectionEvents();
        if (condition())
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        auto* connection = carbon::x11::Connection::shared();
        if (!connection)
            return false;
        pollfd readable{connection->fileDescriptor(), POLLIN, 0};
        poll(&readable, 1, static_cast<int>(left.count()));
    }
}

// A second X client: presses keys through XTest and grabs keys as "another program" would.
class OtherClient {
  public:
    OtherClient() : m_display(XOpenDisplay(nullptr)) {}
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    Display* display() const { return m_display.get(); }

    void key(unsigned keyCode, bool press) {
        XTestFakeKeyEvent(m_display.get(), keyCode, press ? True : False, CurrentTime);
        XSync(m_display.get(), False);
    }
    // Presses the modifiers, taps the key, releases the modifiers in reverse.
    void chord(const std::vector<unsigned>& modifiers, unsigned keyCode) {
        for (unsigned modifier : modifiers)
            key(modifier, true);
        key(keyCode, true);
        key(keyCode, false);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
            key(*it, false);
    }
    // Grabs the key on the root window; returns the X error code (Success when granted).
    int grab(unsigned keyCode, unsigned modifiers) {
        return trapped([&] {
            XGrabKey(m_display.get(), static_cast<int>(keyCode), modifiers,
                     DefaultRootWindow(m_display.get()), False, GrabModeAsync, GrabModeAsync);
        });
    }
    void ungrab(unsigned keyCode, unsigned modifiers) {
        XUngrabKey(m_display.get(), static_cast<int>(keyCode), modifiers, DefaultRootWindow(m_display.get()));
        XSync(m_display.get(), False);
    }

  private:
    int trapped(const std::function<void()>& request) {
        XSync(m_display.get(), False);
        sError = Success;
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* error) {
            sError = error->error_code;
            return 0;
        });
        request();
        XSync(m_display.get(), False);
        XSetErrorHandler(previous);
        return sError;
    }

    static inline int sError = Success;
    testsupport::XConnection m_display;
};

// X key codes of the keys the tests press (evdev code + 8).
enum XKey : unsigned {
    kXEscape = 9,
    kXControlL = 37,
    kXA = 38,
    kXShiftL = 50,
    kXK = 45,
    kXAltL = 64,
    kXCapsLock = 66,
    kXF6 = 72,
    kXF7 = 73,
    kXF8 = 74,
    kXNumLock = 77,
    kXF11 = 95,
    kXF12 = 96,
    kXSpace = 65,
    kXSuperL = 133,
};

// Records every hot-key event that reaches the application target while it lives.
class HotKeyRecorder {
  public:
    struct Seen {
        UInt32 kind;
        EventHotKeyID id;
    };

    HotKeyRecorder() {
        const EventTypeSpec types[] = {{kEventClassKeyboard, kEventHotKeyPressed},
                                       {kEventClassKeyboard, kEventHotKeyReleased}};
        InstallApplicationEventHandler(NewEventHandlerUPP(record), 2, types, this, &m_handler);
    }
    ~HotKeyRecorder() { RemoveEventHandler(m_handler); }
    HotKeyRecorder(const HotKeyRecorder&) = delete;
    HotKeyRecorder& operator=(const HotKeyRecorder&) = delete;

    const std::vector<Seen>& seen() const { return m_seen; }
    size_t count(UInt32 kind) const {
        size_t n = 0;
        for (const auto& event : m_seen)
            n += event.kind == kind;
        return n;
    }

  private:
    static OSStatus record(EventHandlerCallRef, EventRef event, void* self) {
        EventHotKeyID id{};
        if (GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, nullptr, sizeof id, nullptr,
                              &id) == noErr)
            static_cast<HotKeyRecorder*>(self)->m_seen.push_back({GetEventKind(event), id});
        return noErr;
    }

    EventHandlerRef m_handler = nullptr;
    std::vector<Seen> m_seen;
};

// Unregisters on scope exit, so one test's hot keys never reach the next.
class ScopedHotKey {
  public:
    ScopedHotKey() = default;
    ~ScopedHotKey() {
        if (ref)
            UnregisterEventHotKey(ref);
    }
    ScopedHotKey(const ScopedHotKey&) = delete;
    ScopedHotKey& operator=(const ScopedHotKey&) = delete;

    EventHotKeyRef ref = nullptr;
};

} // namespace hotkeytest
