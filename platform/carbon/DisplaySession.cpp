// DisplaySession.cpp - the session's display system, decided once per process from its environment.
#include "carbon/DisplaySession.h"

#include "carbon/SwayIpc.h"

#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace carbon {

namespace {

// Unset and empty variables both count as not set.
bool isSet(const char* value) {
    return value && *value;
}

// A default-constructed Decision is the X11 outcome with no socket, which each fallback returns as
// {}.
struct Decision {
    DisplaySession session = DisplaySession::x11;
    std::optional<std::string> swaySocket;
};

// A socket that answers GET_VERSION is sway's (or i3's, which speaks the same protocol).
bool swayAnswersAt(const std::string& path, std::string* why) {
    // Connects and sends GET_VERSION with a two-second timeout; a failed connect or request leaves
    // its reason in why.
    auto ipc = SwayIpc::connect(path, why);
    return ipc && ipc->request(SwayMessageType::getVersion, "", std::chrono::seconds(2), why);
}

bool nameHasOwner(GDBusConnection* bus, const char* busName) {
    // A synchronous call to the bus daemon with a 2000 ms timeout; any failed call reads as not
    // owned.
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", busName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply)
        g_variant_get(reply, "(b)", &owned);
    return owned;
}

Decision decide() {
    // The bus is opened lazily and at most once, only if sessionCandidate asks about a name.
    // g_autoptr releases it when decide returns.
    g_autoptr(GDBusConnection) bus = nullptr;
    bool busTried = false;
    auto busHasOwner = [&](const char* busName) {
        if (!busTried) {
            busTried = true;
            std::string why;
            bus = openSessionBus(&why);
        }
        return bus && nameHasOwner(bus, busName);
    };
    SessionEnvironment environment{std::getenv("MACPLATFORM_SESSION"), std::getenv("WAYLAND_DISPLAY"),
                                   std::getenv("XDG_SESSION_TYPE"), std::getenv("SWAYSOCK"), busHasOwner};
    switch (sessionCandidate(environment)) {
    case SessionCandidate::x11:
        return {};
    case SessionCandidate::waylandWithoutBackEnd:
        std::fprintf(stderr,
                     "macplatform: a Wayland session with neither sway's IPC (SWAYSOCK) nor KDE's "
                     "kglobalaccel and KWin on the session bus: global hot keys and the front application "
                     "work only through XWayland, for X11 windows\n");
        return {};
    case SessionCandidate::kwin:
        std::fprintf(stderr, "macplatform: KDE Plasma session: hot keys through kglobalaccel, the front "
                             "application through a KWin script\n");
        return {DisplaySession::kwin, std::nullopt};
    case SessionCandidate::sway:
        break;
    }
    // A sway candidate can come from MACPLATFORM_SESSION alone with SWAYSOCK unset; the empty path
    // is then tried like any other.
    std::string path = environment.swaySocket ? environment.swaySocket : "";
    std::string why;
    // Even a forced sway session is checked: a socket that does not answer falls back to X11, and
    // the reason is logged.
    if (!swayAnswersAt(path, &why)) {
        std::fprintf(stderr, "macplatform: sway's IPC does not answer at \"%s\" (%s); using X11\n",
                     path.c_str(), why.c_str());
        return {};
    }
    std::fprintf(stderr,
                 "macplatform: sway session: hot keys and the front application through sway's IPC "
                 "at %s\n",
                 path.c_str());
    return {DisplaySession::sway, path};
}

const Decision& decision() {
    // Initialized once, thread-safely under C++ static-local rules, on the first call to
    // displaySession or swaySocketPath. The heap object is never deleted, so it stays valid until
    // the process ends.
    static const Decision* decided = new Decision(decide());
    return *decided;
}

} // namespace

GDBusConnection* openSessionBus(std::string* why) {
    // Without an address or the runtime folder's socket GIO would try to start a bus through X11
    // (dbus-launch): the question is only whether one runs.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The bus counts as running when DBUS_SESSION_BUS_ADDRESS is non-empty or $XDG_RUNTIME_DIR/bus
    // exists; otherwise GIO is never asked.
    if (!isSet(std::getenv("DBUS_SESSION_BUS_ADDRESS")) &&
        !(isSet(runtime) && g_file_test((std::string(runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS))) {
        *why = "no session bus (DBUS_SESSION_BUS_ADDRESS, $XDG_RUNTIME_DIR/bus)";
        return nullptr;
    }
    g_autoptr(GError) error = nullptr;
    g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    // A new, unshared connection: the two flags make it authenticate as a client and register with
    // the bus daemon as a message-bus connection. The caller owns it.
    GDBusConnection* connection =
        address ? g_dbus_connection_new_for_address_sync(
                      address,
                      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                      nullptr, nullptr, &error)
                : nullptr;
    if (!connection)
        *why = error ? error->message : "no address";
    return connection;
}

SessionCandidate sessionCandidate(const SessionEnvironment& environment) {
    // The override must match exactly and in lower case; a value such as "Sway" or "wayland" is
    // ignored and detection proceeds.
    if (isSet(environment.override)) {
        if (std::strcmp(environment.override, "sway") == 0)
            return SessionCandidate::sway;
        if (std::strcmp(environment.override, "x11") == 0)
            return SessionCandidate::x11;
        if (std::strcmp(environment.override, "kwin") == 0)
            return SessionCandidate::kwin;
        // Any other value is a mistake: the session decides as if it were not set.
    }
    bool wayland = isSet(environment.waylandDisplay) ||
                   (isSet(environment.sessionType) && std::strcmp(environment.sessionType, "wayland") == 0);
    if (!wayland)
        return SessionCandidate::x11;
    // A non-empty SWAYSOCK is enough here; decide checks later whether the socket answers.
    if (isSet(environment.swaySocket))
        return SessionCandidate::sway;
    // Plasma's KWin serves both itself; kglobalaccel alone may be an old daemon under another desktop.
    const auto& owned = environment.busHasOwner;
    // Both names must be owned. && stops before asking about KWin when kglobalaccel is absent, and
    // an empty busHasOwner skips the check. For example, WAYLAND_DISPLAY "wayland-0" with no
    // SWAYSOCK and both names owned gives kwin.
    if (owned && owned("org.kde.kglobalaccel") && owned("org.kde.KWin"))
        return SessionCandidate::kwin;
    return SessionCandidate::waylandWithoutBackEnd;
}

DisplaySession displaySession() {
    return decision().session;
}

std::optional<std::string> swaySocketPath() {
    return decision().swaySocket;
}

} // namespace carbon
