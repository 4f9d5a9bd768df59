// SelectionOwner.h - a PRIMARY selection owner served by a thread of the test process, for tests of the
// code that reads the selection of a process.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// How an owner answers the requests for its selection.
enum class Answer {
    inOneGo,         // the text for UTF8_STRING (and Latin-1 for STRING)
    latin1Only,      // refuses UTF8_STRING, gives Latin-1 for STRING
    inParts,         // an incremental transfer in parts of 4096 bytes
    never,           // ignores every request, as a hung application does
    withTrailingNul, // the text and a zero byte, as some owners send it
    late             // each request answered 0.4 s late, with the text and the request's number ("text 2")
};

// A selection owner on a connection of its own, served by a thread of the test process: the process
// that owns the selection is therefore the test's own. With `mapped`, its window is a 300 x 200 top-level
// window, which a window manager makes the active one.
class SelectionOwner {
  public:
    SelectionOwner(std::string utf8, Answer answer, bool mapped = false)
        : m_text(std::move(utf8)), m_answer(answer) {
        m_display = XOpenDisplay(nullptr);
        // A late answer may find the requestor's window gone: its error is this connection's own, and
        // must not end the process as Xlib's default handler would.
        if (m_answer == Answer::late) {
            sLateDisplay = m_display;
            sPreviousHandler = XSetErrorHandler(ignoreErrorsOfLateOwner);
        }
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, mapped ? 300 : 1,
                                       mapped ? 200 : 1, 0, 0, 0);
        if (mapped)
            XMapWindow(m_display, m_window);
        XSetSelectionOwner(m_display, XA_PRIMARY, m_window, CurrentTime);
        XSync(m_display, False);
        m_owns = XGetSelectionOwner(m_display, XA_PRIMARY) == m_window;
        m_thread = std::thread([this] { serve(); });
    }
    ~SelectionOwner() {
        m_stop = true;
        m_thread.join();
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
        if (m_answer == Answer::late) {
            XSetErrorHandler(sPreviousHandler);
            sLateDisplay = nullptr;
        }
        XCloseDisplay(m_display);
    }
    SelectionOwner(const SelectionOwner&) = delete;
    SelectionOwner& operator=(const SelectionOwner&) = delete;

    bool owns() const { return m_owns; }
    Window window() const { return m_window; }
    // The requestor window of every request so far, in order.
    std::vector<Window> requestors() {
        std::lock_guard<std::mutex> lock(m_requestorsMutex);
        return m_requestors;
    }

  private:
    void serve() {
        while (!m_stop) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == SelectionRequest)
                    answer(event.xselectionrequest);
                else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete)
                    sendNextPart(event.xproperty.window, event.xproperty.atom);
            }
            pollfd readable{ConnectionNumber(m_display), POLLIN, 0};
            poll(&readable, 1, 20);
        }
    }

    void answer(const XSelectionRequestEvent& request) {
        size_t number = 0;
        {
            std::lock_guard<std::mutex> lock(m_requestorsMutex);
            m_requestors.push_back(request.requestor);
            number = m_requestors.size();
        }
        if (m_answer == Answer::never)
            return;
        std::string text = m_text;
        if (m_answer == Answer::late) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            text += " " + std::to_string(number);
        }
        Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        Atom property = request.property;
        if (request.target == utf8 && m_answer != Answer::latin1Only) {
            if (m_answer == Answer::inParts) {
                long size = static_cast<long>(m_text.size());
                XSelectInput(m_display, request.requestor, PropertyChangeMask);
                XChangeProperty(m_display, request.requestor, property, XInternAtom(m_display, "INCR", False),
                                32, PropModeReplace, reinterpret_cast<unsigned char*>(&size), 1);
                m_sent = 0;
                m_partsProperty = property;
            } else {
                std::string bytes = text;
                if (m_answer == Answer::withTrailingNul)
                    bytes.push_back('\0');
                XChangeProperty(m_display, request.requestor, property, utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
            }
        } else if (request.target == XA_STRING) {
            std::string latin1 = toLatin1(m_text);
            XChangeProperty(m_display, request.requestor, property, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(latin1.data()),
                            static_cast<int>(latin1.size()));
        } else {
            property = None;
        }
        XEvent notice{};
        notice.xselection.type = SelectionNotify;
        notice.xselection.requestor = request.requestor;
        notice.xselection.selection = request.selection;
        notice.xselection.target = request.target;
        notice.xselection.property = property;
        notice.xselection.time = request.time;
        XSendEvent(m_display, request.requestor, False, 0, &notice);
        XFlush(m_display);
    }

    // Each deletion of the property by the requestor asks for the next part; an empty part ends.
    void sendNextPart(Window requestor, Atom property) {
        if (m_answer != Answer::inParts || property != m_partsProperty || m_sent > m_text.size())
            return;
        size_t length = std::min<size_t>(4096, m_text.size() - m_sent);
        XChangeProperty(m_display, requestor, property, XInternAtom(m_display, "UTF8_STRING", False), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(m_text.data() + m_sent),
                        static_cast<int>(length));
        m_sent += length == 0 ? 1 : length;
        XFlush(m_display);
    }

    static int ignoreErrorsOfLateOwner(Display* display, XErrorEvent* error) {
        return display == sLateDisplay || !sPreviousHandler ? 0 : sPreviousHandler(display, error);
    }

    static std::string toLatin1(const std::string& utf8) {
        std::string latin1;
        for (size_t i = 0; i < utf8.size(); ++i) {
            auto c = static_cast<unsigned char>(utf8[i]);
            if (c == 0xC3 && i + 1 < utf8.size())
                latin1.push_back(static_cast<char>(0xC0 | (static_cast<unsigned char>(utf8[++i]) & 0x3F)));
            else
                latin1.push_back(static_cast<char>(c));
        }
        return latin1;
    }

    std::string m_text;
    Answer m_answer;
    Display* m_display = nullptr;
    Window m_window = None;
    bool m_owns = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    size_t m_sent = 0;
    Atom m_partsProperty = None;
    std::mutex m_requestorsMutex;
    std::vector<Window> m_requestors;
    // One late owner at a time.
    static inline Display* sLateDisplay = nullptr;
    static inline XErrorHandler sPreviousHandler = nullptr;
};

} // namespace testsupport
