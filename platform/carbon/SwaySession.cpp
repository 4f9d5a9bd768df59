// SwaySession.cpp - a request connection and an event connection to sway, the latter read by the main
// run loop.
#include "carbon/SwaySession.h"

#include "carbon/DisplaySession.h"
#include "carbon/WaylandPrimarySelection.h"

#include "runloop/DescriptorWatch.h"
#include "runloop/MainLoopDispatch.h"

#include <CoreFoundation/CFRunLoop.h>

#include <cstdio>
#include <unistd.h>

namespace carbon::sway {

namespace {

using namespace std::chrono_literals;

// sway answers at once unless it is stuck; a stuck compositor must not hang the process for long.
constexpr auto kReplyTimeout = 2s;
// A frame whose first bytes arrived is whole within this.
constexpr auto kFrameTimeout = 1s;

Session* sShared = nullptr;

} // namespace

Session* Session::shared() {
    if (sShared && sShared->m_owner == getpid())
        return sShared;
    // A child after fork shares its parent's connections: replies and events would go to either.
    delete sShared;
    sShared = nullptr;
    if (displaySession() != DisplaySession::sway)
        return nullptr;
    std::string path = swaySocketPath().value_or("");
    std::string why;
    auto requests = SwayIpc::connect(path, &why);
    auto events = requests ? SwayIpc::connect(path, &why) : nullptr;
    // Subscribed before the focus is first asked, so no change falls between the two.
    std::optional<SwayMessage> subscribed;
    if (events)
        subscribed = events->request(SwayMessageType::subscribe, R"(["binding","window","workspace"])",
                                     kReplyTimeout, &why);
    // The reply is one outcome, {"success": …}, not a list of them.
    auto outcome = subscribed ? parseSwayCommandResults("[" + subscribed->payload + "]")
                              : std::vector<SwayCommandResult>{};
    if (outcome.empty() || !outcome.front().success) {
        std::fprintf(stderr, "macplatform: cannot follow sway's events at %s: %s\n", path.c_str(),
                     why.empty() ? "the subscription was refused" : why.c_str());
        return nullptr;
    }
    sShared = new Session(std::move(requests), std::move(events));
    return sShared;
}

Session::Session(std::unique_ptr<SwayIpc> requests, std::unique_ptr<SwayIpc> events)
    : m_owner(getpid()), m_requests(std::move(requests)), m_events(std::move(events)) {
    // Common modes: a hot key fires also while a menu is tracking, as it does on the Mac.
    if (CFRunLoopRef loop = CFRunLoopGetMain())
        m_watch = std::make_unique<runloop::DescriptorWatch>(
            loop, m_events->fileDescriptor(), runloop::kDescriptorReadable,
            std::vector<CFStringRef>{kCFRunLoopCommonModes}, [this](unsigned) { drainEvents(); });
}

Session::~Session() = default;

wayland::PrimarySelection* Session::primarySelection() {
    if (!m_primarySelectionTried) {
        m_primarySelectionTried = true;
        std::string why;
        m_primarySelection = wayland::PrimarySelection::open([this] { return focusedPid(); }, &why);
        if (!m_primarySelection)
            std::fprintf(stderr,
                         "macplatform: the selected text of native Wayland windows cannot be read: %s\n",
                         why.c_str());
    }
    return m_primarySelection.get();
}

std::optional<std::string> Session::request(SwayMessageType type, std::string* error) {
    if (!m_requests) {
        *error = "the connection to sway is closed";
        return std::nullopt;
    }
    auto reply = m_requests->request(type, "", kReplyTimeout, error);
    if (!reply)
        return std::nullopt;
    return std::move(reply->payload);
}

std::optional<std::vector<SwayCommandResult>> Session::runCommands(const std::string& commands,
                                                                   std::string* error) {
    if (!m_requests) {
        *error = "the connection to sway is closed";
        return std::nullopt;
    }
    auto reply = m_requests->request(SwayMessageType::runCommand, commands, kReplyTimeout, error);
    if (!reply)
        return std::nullopt;
    return parseSwayCommandResults(reply->payload);
}

void Session::setBindingListener(std::function<void(const std::string&)> listener) {
    m_bindingListener = std::move(listener);
}

void Session::refreshFocus() {
    std::string error;
    auto tree = request(SwayMessageType::getTree, &error);
    if (!tree) {
        std::fprintf(stderr, "macplatform: sway did not tell the focused window: %s\n", error.c_str());
        m_focused.reset();
        return; // still stale: asked again next time
    }
    m_focused = focusedWindowInSwayTree(*tree);
    m_focusStale = false;
}

const std::optional<SwayWindow>& Session::focused() {
    // Events already here may change the answer: a press read after a focus change finds it noted.
    readEvents();
    if (m_focusStale)
        refreshFocus();
    return m_focused;
}

std::optional<int> Session::focusedPid() {
    const auto& window = focused();
    return window ? window->pid : std::nullopt;
}

std::optional<std::string> Session::focusedTitle() {
    const auto& window = focused();
    return window ? std::optional<std::string>(window->title) : std::nullopt;
}

void Session::handleEvent(const SwayMessage& event) {
    switch (static_cast<SwayMessageType>(event.type)) {
    case SwayMessageType::bindingEvent:
        if (auto command = commandOfSwayBindingEvent(event.payload))
            m_pendingBindings.push_back(std::move(*command));
        return;
    case SwayMessageType::windowEvent:
        if (auto change = parseSwayWindowEvent(event.payload)) {
            if (change->change == "focus") {
                m_focused = change->window;
                m_focusStale = false;
            } else if (m_focused && m_focused->id == change->window.id) {
                if (change->change == "close")
                    m_focusStale = true;
                else if (change->change == "title")
                    m_focused->title = change->window.title;
            }
        }
        return;
    case SwayMessageType::workspaceEvent:
        // Another workspace may hold no window, of which no window event tells.
        m_focusStale = true;
        return;
    default:
        return;
    }
}

void Session::closeEvents(const std::string& why) {
    std::fprintf(stderr, "macplatform: the connection to sway's events ended (%s): no more hot keys\n",
                 why.c_str());
    m_watch.reset();
    m_events.reset();
    m_focusStale = true;
}

void Session::readEvents() {
    while (m_events && m_events->readable()) {
        std::string error;
        auto event = m_events->receive(kFrameTimeout, &error);
        if (!event) {
            closeEvents(error);
            return;
        }
        handleEvent(*event);
    }
    // Read outside the loop's own drain (the focus asked for): the descriptor no longer tells of them.
    if (!m_pendingBindings.empty() && !m_delivering)
        runloop::performAfterDispatch([this] { drainEvents(); });
}

// One binding at a time: a handler that asks for the focus reads later events, whose bindings wait
// until it has returned rather than running inside it.
void Session::drainEvents() {
    if (m_delivering)
        return readEvents();
    m_delivering = true;
    readEvents();
    while (!m_pendingBindings.empty()) {
        std::string command = std::move(m_pendingBindings.front());
        m_pendingBindings.pop_front();
        if (m_bindingListener)
            m_bindingListener(command);
        readEvents();
    }
    m_delivering = false;
}

} // namespace carbon::sway
