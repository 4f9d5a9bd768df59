// SwayIpc.h - a client of the IPC socket that sway (and i3) serve, for hot keys and the focused window
// on wlroots desktops (internal).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace carbon {

// Message types of the protocol; events carry the high bit.
enum class SwayMessageType : uint32_t {
    runCommand = 0,
    subscribe = 2,
    getOutputs = 3,
    getTree = 4,
    getVersion = 7,
    getConfig = 9,
    workspaceEvent = 0x80000000,
    windowEvent = 0x80000003,
    bindingEvent = 0x80000005,
};

struct SwayMessage {
    uint32_t type = 0;
    std::string payload; // JSON
};

// One connection to the compositor. Requests wait for their reply; once subscribed, the connection
// delivers events, which a request on the same connection would have to skip, so a subscription gets
// a connection of its own.
class SwayIpc {
  public:
    ~SwayIpc();
    SwayIpc(const SwayIpc&) = delete;
    SwayIpc& operator=(const SwayIpc&) = delete;

    // Connects to the socket at `path`; nothing and a reason when none answers there.
    static std::unique_ptr<SwayIpc> connect(const std::string& path, std::string* error);

    // The socket the session names: SWAYSOCK, else I3SOCK; nothing when neither is set.
    static std::optional<std::string> socketPathFromEnvironment();

    // Sends one message and waits for the reply of the same type (events that arrive first are
    // skipped), the sending and the waiting together bounded by `timeout`.
    std::optional<SwayMessage> request(SwayMessageType type, std::string_view payload,
                                       std::chrono::milliseconds timeout, std::string* error);

    // The next message, waiting up to `timeout`; nothing on time-out, a closed socket or a frame
    // that is not the protocol's (then `error` says which).
    std::optional<SwayMessage> receive(std::chrono::milliseconds timeout, std::string* error);

    // Whether something (a frame, or the end of the connection) waits to be read now.
    bool readable() const;
    int fileDescriptor() const { return m_fd; }

  private:
    explicit SwayIpc(int fd);
    bool sendAll(const std::string& bytes, std::chrono::steady_clock::time_point deadline,
                 std::string* error);
    bool receiveExactly(char* buffer, size_t size, std::chrono::steady_clock::time_point deadline,
                        std::string* error);

    int m_fd;
};

// The outcome of each command of a RUN_COMMAND reply, in order.
struct SwayCommandResult {
    bool success = false;
    std::string error;
};
std::vector<SwayCommandResult> parseSwayCommandResults(std::string_view payload);

// A window as the tree and window events show it: the node's id and its client's process (none for an
// XWayland window whose client sway could not tell, or a node that is not a window).
struct SwayWindow {
    int64_t id = 0;
    std::optional<int> pid;
    std::string title; // the node's "name"
    bool operator==(const SwayWindow&) const = default;
};

// The window of a GET_TREE reply that has the focus; nothing when no window has it (an empty workspace)
// or the payload is not a tree.
std::optional<SwayWindow> focusedWindowInSwayTree(std::string_view payload);
// Its process alone.
std::optional<int> focusedPidInSwayTree(std::string_view payload);

// A window event: its "change" ("focus", "close", "new", "title"…) and its container.
struct SwayWindowEvent {
    std::string change;
    SwayWindow window;
};
std::optional<SwayWindowEvent> parseSwayWindowEvent(std::string_view payload);

// The configuration text of a GET_CONFIG reply; nothing for another payload.
std::optional<std::string> textOfSwayConfigReply(std::string_view payload);

// The command of a binding event ("nop keyvane-1"), nothing for another payload.
std::optional<std::string> commandOfSwayBindingEvent(std::string_view payload);

} // namespace carbon
