// SwayIpc.cpp - frames of "i3-ipc" magic, payload length and type (native byte order) over a Unix
// socket; JSON through json-glib.
#include "carbon/SwayIpc.h"

#include <json-glib/json-glib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace carbon {
namespace {

// Written without a terminating zero, so `sizeof magic` is the six bytes that open every frame,
// and `memcmp` and the frame builder use exactly those.
constexpr char magic[] = {'i', '3', '-', 'i', 'p', 'c'};
// Six bytes of magic, then a four-byte payload length and a four-byte type: 6 + 2 × 4 = 14 bytes
// before every payload.
constexpr size_t headerSize = sizeof(magic) + 2 * sizeof(uint32_t);
// A tree of many windows is a few hundred kilobytes; anything far beyond is not the compositor.
constexpr uint32_t largestPayload = 64u << 20;

// Reads `errno` when called, so it must come straight after the failing call, before anything else
// can change it.
std::string systemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The parser holding the document (the caller owns it), or null when the text is not JSON.
JsonParser* parse(std::string_view text) {
    // `g_autoptr` releases the parser on the failing return; `g_steal_pointer` hands it out and
    // nulls the local, so the automatic release does nothing on success.
    g_autoptr(JsonParser) parser = json_parser_new_immutable();
    if (!json_parser_load_from_data(parser, text.data(), static_cast<gssize>(text.size()), nullptr))
        return nullptr;
    return static_cast<JsonParser*>(g_steal_pointer(&parser));
}

// A member's text; empty when it is missing or not a string (sway's split containers have a null name).
std::string stringMember(JsonObject* object, const char* name) {
    // A JSON null is not a value node, and a number holds another value type, so both give the
    // empty string here.
    JsonNode* node = json_object_get_member(object, name);
    if (!node || !JSON_NODE_HOLDS_VALUE(node) || json_node_get_value_type(node) != G_TYPE_STRING)
        return {};
    return json_node_get_string(node);
}

// The window of a tree node, when the node is one: a container with a positive id.
SwayWindow windowOf(JsonObject* object) {
    SwayWindow window;
    // A node without an id gets 0, which no window has.
    window.id = json_object_get_int_member_with_default(object, "id", 0);
    gint64 pid = json_object_get_int_member_with_default(object, "pid", 0);
    // The pid must fit in an `int`: zero, negative, missing or oversized pids leave `pid` empty.
    if (pid > 0 && pid <= INT32_MAX)
        window.pid = static_cast<int>(pid);
    window.title = stringMember(object, "name");
    return window;
}

// Depth-first search in document order, "nodes" before "floating_nodes"; the first focused node
// found decides the answer.
std::optional<SwayWindow> focusedWindow(JsonNode* node) {
    if (!JSON_NODE_HOLDS_OBJECT(node))
        return std::nullopt;
    JsonObject* object = json_node_get_object(node);
    // Once a focused node is found, the search stops there even if it is no window; its children
    // are not searched.
    if (json_object_get_boolean_member_with_default(object, "focused", FALSE)) {
        // The focus on a workspace or output is on no window.
        const char* type = json_object_get_string_member_with_default(object, "type", "");
        if (std::strcmp(type, "con") != 0 && std::strcmp(type, "floating_con") != 0)
            return std::nullopt;
        return windowOf(object);
    }
    // Only these two child lists are walked; a node without them, or with a non-array in their
    // place, is a leaf.
    for (const char* children : {"nodes", "floating_nodes"}) {
        JsonNode* list = json_object_get_member(object, children);
        if (!list || !JSON_NODE_HOLDS_ARRAY(list))
            continue;
        JsonArray* array = json_node_get_array(list);
        for (guint i = 0; i < json_array_get_length(array); ++i)
            if (auto window = focusedWindow(json_array_get_element(array, i)))
                return window;
    }
    return std::nullopt;
}

} // namespace

// Takes ownership of the descriptor: the destructor closes it, so each `SwayIpc` must hold a
// descriptor of its own.
SwayIpc::SwayIpc(int fd) : m_fd(fd) {}

SwayIpc::~SwayIpc() {
    close(m_fd);
}

std::optional<std::string> SwayIpc::socketPathFromEnvironment() {
    for (const char* name : {"SWAYSOCK", "I3SOCK"})
        if (const char* value = std::getenv(name); value && *value)
            return std::string(value);
    return std::nullopt;
}

std::unique_ptr<SwayIpc> SwayIpc::connect(const std::string& path, std::string* error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // `sun_path` needs room for the path and its terminating zero: with N bytes of room, a path of
    // N − 1 characters fits and one of N is refused.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        *error = "no usable socket path: \"" + path + "\"";
        return nullptr;
    }
    // Copies the terminating zero as well; the zero-initialised address would hold one anyway.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // `SOCK_CLOEXEC` keeps the socket from passing into programs this process executes.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = systemError("socket");
        return nullptr;
    }
    // Wrapped before connecting, so a failed connect closes the descriptor through the destructor.
    std::unique_ptr<SwayIpc> ipc(new SwayIpc(fd));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        *error = systemError(("connect to " + path).c_str());
        return nullptr;
    }
    return ipc;
}

bool SwayIpc::sendAll(const std::string& bytes, std::chrono::steady_clock::time_point deadline,
                      std::string* error) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // Without waiting: a compositor that stopped reading fills the socket, and a blocking send
        // would then wait for it for ever.
        ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        // An interrupted send is retried at once, without consuming the deadline check.
        if (n < 0 && errno == EINTR)
            continue;
        // A full socket buffer: wait for room, but only until the deadline shared with the reply.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                *error = "the compositor took no request in time";
                // Part of a frame went: the compositor would read the next request as the rest of this
                // one, so the connection serves no more.
                if (sent > 0)
                    shutdown(m_fd, SHUT_RDWR);
                return false;
            }
            // `poll` takes milliseconds; an interrupted or timed-out poll goes back to `send`, and
            // a still-full socket returns here, where the deadline check ends the loop.
            pollfd waiting{m_fd, POLLOUT, 0};
            if (poll(&waiting, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
                *error = systemError("poll");
                return false;
            }
            continue;
        }
        if (n <= 0) {
            *error = systemError("send");
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool SwayIpc::receiveExactly(char* buffer, size_t size, std::chrono::steady_clock::time_point deadline,
                             std::string* error) {
    size_t received = 0;
    while (received < size) {
        // The deadline is checked before each wait, so header and payload together never wait past
        // it.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            *error = "no answer in time";
            return false;
        }
        pollfd waiting{m_fd, POLLIN, 0};
        int ready = poll(&waiting, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            *error = systemError("poll");
            return false;
        }
        if (ready == 0)
            continue; // the deadline check above ends the wait
        // `recv` may return fewer bytes than asked; the loop keeps reading into the rest of the
        // buffer.
        ssize_t n = recv(m_fd, buffer + received, size - received, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = systemError("recv");
            return false;
        }
        // Zero bytes from `recv` after `poll` reported input means the compositor closed its end.
        if (n == 0) {
            *error = "the compositor closed the connection";
            return false;
        }
        received += static_cast<size_t>(n);
    }
    return true;
}

bool SwayIpc::readable() const {
    // A zero timeout never waits; `poll` also reports a hung-up or failed socket as ready, so
    // `receive` then finds the closed connection.
    pollfd waiting{m_fd, POLLIN, 0};
    return poll(&waiting, 1, 0) > 0;
}

std::optional<SwayMessage> SwayIpc::receive(std::chrono::milliseconds timeout, std::string* error) {
    // One deadline covers the header and the payload, so a slow payload cannot extend the wait
    // beyond `timeout`.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    char header[headerSize];
    if (!receiveExactly(header, sizeof header, deadline, error))
        return std::nullopt;
    if (std::memcmp(header, magic, sizeof magic) != 0) {
        *error = "a frame without the protocol's magic";
        return std::nullopt;
    }
    uint32_t length = 0;
    SwayMessage message;
    // `memcpy` reads the native-order length and type without assuming the header is aligned.
    std::memcpy(&length, header + sizeof magic, sizeof length);
    std::memcpy(&message.type, header + sizeof magic + sizeof length, sizeof message.type);
    // Checked before `resize`: a corrupt length cannot make the payload buffer grow to gigabytes.
    // `64u << 20` is 64 MiB.
    if (length > largestPayload) {
        *error = "a frame of " + std::to_string(length) + " bytes";
        return std::nullopt;
    }
    // A zero length leaves the payload empty, and `receiveExactly` with size 0 returns true
    // without waiting.
    message.payload.resize(length);
    if (!receiveExactly(message.payload.data(), length, deadline, error))
        return std::nullopt;
    return message;
}

std::optional<SwayMessage> SwayIpc::request(SwayMessageType type, std::string_view payload,
                                            std::chrono::milliseconds timeout, std::string* error) {
    // Also keeps the `uint32_t` cast below from truncating the length.
    if (payload.size() > largestPayload) {
        *error = "request too large";
        return std::nullopt;
    }
    auto length = static_cast<uint32_t>(payload.size());
    auto code = static_cast<uint32_t>(type);
    // The whole frame is built in one string so `sendAll` sends it as one contiguous sequence of
    // bytes.
    std::string frame(magic, sizeof magic);
    frame.append(reinterpret_cast<const char*>(&length), sizeof length);
    frame.append(reinterpret_cast<const char*>(&code), sizeof code);
    frame.append(payload);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!sendAll(frame, deadline, error))
        return std::nullopt;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        // Each pass consumes one message and drops it unless its type matches. Once time has run
        // out, `left` is clamped to zero, and `receiveExactly` then fails at once with a time-out,
        // even if data is waiting.
        auto reply = receive(std::max(left, std::chrono::milliseconds(0)), error);
        // Events carry the high bit, so they never equal a request's code and are skipped; a
        // failed `receive` ends the loop with its error.
        if (!reply || reply->type == code)
            return reply;
    }
}

std::vector<SwayCommandResult> parseSwayCommandResults(std::string_view payload) {
    std::vector<SwayCommandResult> results;
    // `parse` gives null for text that is not JSON; `g_autoptr` releases a parser when this
    // function returns.
    g_autoptr(JsonParser) parser = parse(payload);
    JsonNode* root = parser ? json_parser_get_root(parser) : nullptr;
    if (!root || !JSON_NODE_HOLDS_ARRAY(root))
        return results;
    JsonArray* array = json_node_get_array(root);
    for (guint i = 0; i < json_array_get_length(array); ++i) {
        JsonNode* element = json_array_get_element(array, i);
        SwayCommandResult result;
        // An element that is not an object still yields a failed result with an empty error, so
        // each result stays at the position of its command.
        if (JSON_NODE_HOLDS_OBJECT(element)) {
            JsonObject* object = json_node_get_object(element);
            result.success = json_object_get_boolean_member_with_default(object, "success", FALSE);
            result.error = json_object_get_string_member_with_default(object, "error", "");
        }
        results.push_back(std::move(result));
    }
    return results;
}

std::optional<SwayWindow> focusedWindowInSwayTree(std::string_view payload) {
    g_autoptr(JsonParser) parser = parse(payload);
    JsonNode* root = parser ? json_parser_get_root(parser) : nullptr;
    // A root that is not an object makes `focusedWindow` answer nothing.
    return root ? focusedWindow(root) : std::nullopt;
}

std::optional<int> focusedPidInSwayTree(std::string_view payload) {
    auto window = focusedWindowInSwayTree(payload);
    // Nothing both when no window has the focus and when the focused window has no known process.
    return window ? window->pid : std::nullopt;
}

std::optional<SwayWindowEvent> parseSwayWindowEvent(std::string_view payload) {
    g_autoptr(JsonParser) parser = parse(payload);
    JsonNode* root = parser ? json_parser_get_root(parser) : nullptr;
    if (!root || !JSON_NODE_HOLDS_OBJECT(root))
        return std::nullopt;
    JsonObject* object = json_node_get_object(root);
    // With a null default, a missing "change" rejects the whole event.
    const char* change = json_object_get_string_member_with_default(object, "change", nullptr);
    JsonNode* container = json_object_get_member(object, "container");
    if (!change || !container || !JSON_NODE_HOLDS_OBJECT(container))
        return std::nullopt;
    // `change` is copied into the event's string before the parser, which owns that text, is
    // released on return.
    return SwayWindowEvent{change, windowOf(json_node_get_object(container))};
}

std::optional<std::string> textOfSwayConfigReply(std::string_view payload) {
    g_autoptr(JsonParser) parser = parse(payload);
    JsonNode* root = parser ? json_parser_get_root(parser) : nullptr;
    if (!root || !JSON_NODE_HOLDS_OBJECT(root))
        return std::nullopt;
    const char* text =
        json_object_get_string_member_with_default(json_node_get_object(root), "config", nullptr);
    if (!text)
        return std::nullopt;
    // Copied out before the parser that owns `text` is released.
    return std::string(text);
}

std::optional<std::string> commandOfSwayBindingEvent(std::string_view payload) {
    g_autoptr(JsonParser) parser = parse(payload);
    JsonNode* root = parser ? json_parser_get_root(parser) : nullptr;
    if (!root || !JSON_NODE_HOLDS_OBJECT(root))
        return std::nullopt;
    // The command sits one level down, in the event's "binding" object.
    JsonNode* binding = json_object_get_member(json_node_get_object(root), "binding");
    if (!binding || !JSON_NODE_HOLDS_OBJECT(binding))
        return std::nullopt;
    const char* command =
        json_object_get_string_member_with_default(json_node_get_object(binding), "command", nullptr);
    if (!command)
        return std::nullopt;
    return std::string(command);
}

} // namespace carbon
