// DisplaySession.cpp - the session's display system, decided once per process from its environment.
#include "carbon/DisplaySession.h"

#include "carbon/SwayIpc.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace carbon {

namespace {

bool isSet(const char* value) {
    return value && *value;
}

struct Decision {
    DisplaySession session = DisplaySession::x11;
    std::optional<std::string> swaySocket;
};

// A socket that answers GET_VERSION is sway's (or i3's, which speaks the same protocol).
bool swayAnswersAt(const std::string& path, std::string* why) {
    auto ipc = SwayIpc::connect(path, why);
    return ipc && ipc->request(SwayMessageType::getVersion, "", std::chrono::seconds(2), why);
}

Decision decide() {
    SessionEnvironment environment{std::getenv("MACPLATFORM_SESSION"), std::getenv("WAYLAND_DISPLAY"),
                                   std::getenv("XDG_SESSION_TYPE"), std::getenv("SWAYSOCK")};
    switch (sessionCandidate(environment)) {
    case SessionCandidate::x11:
        return {};
    case SessionCandidate::waylandWithoutSway:
        std::fprintf(stderr,
                     "macplatform: a Wayland session without sway's IPC (SWAYSOCK): global hot keys and "
                     "the front application work only through XWayland, for X11 windows\n");
        return {};
    case SessionCandidate::sway:
        break;
    }
    std::string path = environment.swaySocket ? environment.swaySocket : "";
    std::string why;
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
    static const Decision* decided = new Decision(decide());
    return *decided;
}

} // namespace

SessionCandidate sessionCandidate(const SessionEnvironment& environment) {
    if (isSet(environment.override)) {
        if (std::strcmp(environment.override, "sway") == 0)
            return SessionCandidate::sway;
        if (std::strcmp(environment.override, "x11") == 0)
            return SessionCandidate::x11;
        // Any other value is a mistake: the session decides as if it were not set.
    }
    bool wayland = isSet(environment.waylandDisplay) ||
                   (isSet(environment.sessionType) && std::strcmp(environment.sessionType, "wayland") == 0);
    if (!wayland)
        return SessionCandidate::x11;
    return isSet(environment.swaySocket) ? SessionCandidate::sway : SessionCandidate::waylandWithoutSway;
}

DisplaySession displaySession() {
    return decision().session;
}

std::optional<std::string> swaySocketPath() {
    return decision().swaySocket;
}

} // namespace carbon
