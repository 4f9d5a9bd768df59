// WaylandPrimarySelection.cpp - wlr data control on a Wayland connection of its own: each new primary
// selection is noted with the focused process, and its text is read from a pipe against a deadline.
#include "carbon/WaylandPrimarySelection.h"

#include "runloop/DescriptorWatch.h"

#include <CoreFoundation/CFRunLoop.h>
#include <Posix/UniqueFd.h>

#include "wlr-data-control-unstable-v1-client-protocol.h"
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace carbon::wayland {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The compositor answers at once unless it is stuck; a stuck one must not hang the process.
constexpr auto kStartTimeout = 2s;

template <auto Destroy> struct Destroyer {
    template <typename T> void operator()(T* object) const {
        if (object)
            Destroy(object);
    }
};

using DisplayPtr = std::unique_ptr<wl_display, Destroyer<wl_display_disconnect>>;
using RegistryPtr = std::unique_ptr<wl_registry, Destroyer<wl_registry_destroy>>;
using SeatPtr = std::unique_ptr<wl_seat, Destroyer<wl_seat_destroy>>;
using CallbackPtr = std::unique_ptr<wl_callback, Destroyer<wl_callback_destroy>>;
using ManagerPtr =
    std::unique_ptr<zwlr_data_control_manager_v1, Destroyer<zwlr_data_control_manager_v1_destroy>>;
using DevicePtr =
    std::unique_ptr<zwlr_data_control_device_v1, Destroyer<zwlr_data_control_device_v1_destroy>>;
using OfferPtr = std::unique_ptr<zwlr_data_control_offer_v1, Destroyer<zwlr_data_control_offer_v1_destroy>>;

// One offer and the types it announced.
struct Offer {
    OfferPtr proxy;
    std::vector<std::string> types;
};

int millisecondsUntil(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left + 1, 60'000));
}

} // namespace

struct PrimarySelection::State {
    PrimarySelection::FocusedPid focusedPid;
    // Declared first, so the proxies below go before their connection.
    DisplayPtr display;
    RegistryPtr registry;
    SeatPtr seat;
    ManagerPtr manager;
    uint32_t managerVersion = 0;
    DevicePtr device;
    // Offers introduced and not yet named the selection (or the clipboard's, which are dropped).
    std::vector<std::unique_ptr<Offer>> announced;
    std::unique_ptr<Offer> current;
    std::optional<int> maker;
    // The selection announced on binding the device was made before this connection: its maker is
    // unknown.
    bool following = false;
    bool failed = false;
    std::unique_ptr<runloop::DescriptorWatch> watch;

    std::unique_ptr<Offer> takeAnnounced(zwlr_data_control_offer_v1* proxy) {
        auto found = std::find_if(announced.begin(), announced.end(),
                                  [&](const auto& offer) { return offer->proxy.get() == proxy; });
        if (found == announced.end())
            return nullptr;
        std::unique_ptr<Offer> offer = std::move(*found);
        announced.erase(found);
        return offer;
    }

    void lose(const char* why) {
        if (!failed)
            std::fprintf(stderr,
                         "macplatform: the Wayland connection that follows the primary selection "
                         "ended (%s): no selected text of native windows any more\n",
                         why);
        failed = true;
        watch.reset();
        current.reset();
        maker.reset();
    }

    // Reads and handles what the compositor has sent, without waiting for more.
    void pump() {
        if (failed)
            return;
        wl_display* connection = display.get();
        while (wl_display_prepare_read(connection) != 0)
            if (wl_display_dispatch_pending(connection) < 0)
                return lose(std::strerror(wl_display_get_error(connection)));
        wl_display_flush(connection);
        pollfd descriptor{wl_display_get_fd(connection), POLLIN, 0};
        if (poll(&descriptor, 1, 0) > 0) {
            if (wl_display_read_events(connection) < 0)
                return lose(std::strerror(errno));
        } else {
            wl_display_cancel_read(connection);
        }
        if (wl_display_dispatch_pending(connection) < 0)
            lose(std::strerror(wl_display_get_error(connection)));
    }

    // A round trip that gives up at the deadline (false) instead of waiting on a stuck compositor.
    bool roundTrip(Clock::time_point deadline) {
        bool done = false;
        static const wl_callback_listener listener = {
            [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
        CallbackPtr callback(wl_display_sync(display.get()));
        wl_callback_add_listener(callback.get(), &listener, &done);
        for (;;) {
            pump();
            if (done)
                return true;
            if (failed)
                return false;
            pollfd descriptor{wl_display_get_fd(display.get()), POLLIN, 0};
            int wait = millisecondsUntil(deadline);
            if (wait == 0 || (poll(&descriptor, 1, wait) < 0 && errno != EINTR))
                return false;
        }
    }
};

namespace {

using State = PrimarySelection::State;

void offerType(void* data, zwlr_data_control_offer_v1*, const char* type) {
    static_cast<Offer*>(data)->types.emplace_back(type);
}
const zwlr_data_control_offer_v1_listener kOfferListener = {offerType};

void deviceDataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* proxy) {
    auto* state = static_cast<State*>(data);
    auto offer = std::make_unique<Offer>();
    offer->proxy.reset(proxy);
    zwlr_data_control_offer_v1_add_listener(proxy, &kOfferListener, offer.get());
    state->announced.push_back(std::move(offer));
}

void deviceSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* proxy) {
    // The clipboard's: not the selected text.
    static_cast<State*>(data)->takeAnnounced(proxy);
}

void devicePrimarySelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* proxy) {
    auto* state = static_cast<State*>(data);
    state->current = proxy ? state->takeAnnounced(proxy) : nullptr;
    // The compositor takes a new selection from a client it gave an input event to, which is in
    // practice the focused one; the focus is the one sway's events have told so far, read up to now.
    state->maker = state->current && state->following ? state->focusedPid() : std::nullopt;
}

void deviceFinished(void* data, zwlr_data_control_device_v1*) {
    auto* state = static_cast<State*>(data);
    state->device.reset();
    state->current.reset();
    state->maker.reset();
}

const zwlr_data_control_device_v1_listener kDeviceListener = {deviceDataOffer, deviceSelection,
                                                              deviceFinished, devicePrimarySelection};

void registryGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                    uint32_t version) {
    auto* state = static_cast<State*>(data);
    if (!state->seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
        state->seat.reset(static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1)));
    } else if (!state->manager && std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
        // Version 2 brought the primary selection.
        state->managerVersion = std::min<uint32_t>(version, 2);
        state->manager.reset(static_cast<zwlr_data_control_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_data_control_manager_v1_interface, state->managerVersion)));
    }
}

void registryGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {registryGlobal, registryGlobalRemove};

} // namespace

const std::vector<std::string>& preferredTextTypes() {
    static const std::vector<std::string> types = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING"};
    return types;
}

std::vector<std::string> textTypesToAsk(const std::vector<std::string>& offered) {
    std::vector<std::string> wanted;
    for (const std::string& type : preferredTextTypes())
        if (std::find(offered.begin(), offered.end(), type) != offered.end())
            wanted.push_back(type);
    return wanted;
}

std::unique_ptr<PrimarySelection> PrimarySelection::open(FocusedPid focusedPid, std::string* why) {
    auto state = std::make_unique<State>();
    state->focusedPid = std::move(focusedPid);
    state->display.reset(wl_display_connect(nullptr));
    if (!state->display) {
        *why = std::string("no Wayland display to connect to: ") + std::strerror(errno);
        return nullptr;
    }
    auto deadline = Clock::now() + kStartTimeout;
    state->registry.reset(wl_display_get_registry(state->display.get()));
    wl_registry_add_listener(state->registry.get(), &kRegistryListener, state.get());
    if (!state->roundTrip(deadline)) {
        *why = "the compositor did not list its globals in time";
        return nullptr;
    }
    if (!state->manager || state->managerVersion < 2) {
        *why = state->manager ? "the compositor's zwlr_data_control_manager_v1 is version 1, without the "
                                "primary selection"
                              : "the compositor offers no zwlr_data_control_manager_v1";
        return nullptr;
    }
    if (!state->seat) {
        *why = "the compositor has no seat";
        return nullptr;
    }
    state->device.reset(
        zwlr_data_control_manager_v1_get_data_device(state->manager.get(), state->seat.get()));
    zwlr_data_control_device_v1_add_listener(state->device.get(), &kDeviceListener, state.get());
    // The selection there now comes first, with no maker known.
    if (!state->roundTrip(deadline)) {
        *why = "the compositor did not announce its selection in time";
        return nullptr;
    }
    state->following = true;
    State* watched = state.get();
    if (CFRunLoopRef loop = CFRunLoopGetMain())
        state->watch = std::make_unique<runloop::DescriptorWatch>(
            loop, wl_display_get_fd(state->display.get()), runloop::kDescriptorReadable,
            std::vector<CFStringRef>{kCFRunLoopCommonModes}, [watched](unsigned) { watched->pump(); });
    return std::unique_ptr<PrimarySelection>(new PrimarySelection(std::move(state)));
}

PrimarySelection::PrimarySelection(std::unique_ptr<State> state) : m_state(std::move(state)) {}

PrimarySelection::~PrimarySelection() = default;

std::optional<int> PrimarySelection::ownerPid() {
    m_state->pump();
    return m_state->maker;
}

SelectionText PrimarySelection::read(Clock::time_point deadline, std::size_t maximumBytes) {
    State& state = *m_state;
    state.pump();
    SelectionText result;
    if (!state.current) {
        result.outcome = SelectionOutcome::gone;
        return result;
    }
    for (const std::string& type : textTypesToAsk(state.current->types)) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return result;
        posix::UniqueFd reading(ends[0]);
        posix::UniqueFd writing(ends[1]);
        // The descriptor is duplicated into the request: ours goes at once, so the end of the owner's
        // writing is the end of the pipe.
        zwlr_data_control_offer_v1_receive(state.current->proxy.get(), type.c_str(), writing.get());
        writing.reset();
        if (wl_display_flush(state.display.get()) < 0 && errno != EAGAIN) {
            state.lose(std::strerror(errno));
            result.outcome = SelectionOutcome::gone;
            return result;
        }
        std::string bytes;
        for (;;) {
            char chunk[65536];
            ssize_t count = ::read(reading.get(), chunk, sizeof chunk);
            if (count > 0) {
                bytes.append(chunk, static_cast<std::size_t>(count));
                if (bytes.size() > maximumBytes)
                    return result; // noText: more than is handed over
                continue;
            }
            if (count == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                return result;
            pollfd descriptor{reading.get(), POLLIN, 0};
            int wait = millisecondsUntil(deadline);
            if (wait == 0 || (poll(&descriptor, 1, wait) == 0)) {
                result.outcome = SelectionOutcome::timedOut;
                return result;
            }
        }
        if (!bytes.empty()) {
            result.outcome = SelectionOutcome::converted;
            result.bytes = std::move(bytes);
            return result;
        }
        // Nothing sent for this type: the next one may do better.
    }
    return result;
}

} // namespace carbon::wayland
