// MessagePortFuzzer.cpp - libFuzzer harness: any bytes as the stream a message port's server reads, or a
// sender's reply stream.
//
// The first byte chooses the side and whether the peer hangs up after its bytes; the rest is the
// stream. A model of the framing written here predicts the outcome, so a lost, invented or altered
// message is a finding as much as a crash:
//   server side: the callout (which echoes its data) sees exactly the complete well-formed requests in
//     order; the peer reads back exactly their replies; after a malformed header the peer is dropped;
//     the next peer is served as usual.
//   sender side: CFMessagePortSendRequest returns the first reply with its sequence number, skips
//     other replies, and reports a malformed one, a missing one (time-out) or a hang-up.
#include "runloop/PortFolder.h"
#include "runloop/PortFrame.h"

#include <CoreFoundation/CoreFoundation.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kMaxStream = 64 * 1024; // all of it fits the socket buffer, so one write suffices
constexpr uint32_t kMagic = 0x4B564D50;
constexpr uint32_t kRequest = 1, kWantsReply = 2, kReply = 4, kHasData = 8;
constexpr uint32_t kLargestPayload = 16u << 20;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "message-port fuzzer: %s\n", what);
    std::abort();
}

void check(bool condition, const char* what) {
    if (!condition)
        fail(what);
}

// ---- The model of the framing ----

struct Frame {
    uint32_t flags;
    int32_t msgid;
    uint32_t sequence;
    Bytes payload;
};

uint32_t u32At(const Bytes& bytes, size_t at) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

void putU32(Bytes& out, uint32_t value) {
    uint8_t raw[4];
    std::memcpy(raw, &value, 4);
    out.insert(out.end(), raw, raw + 4);
}

Bytes frameBytes(const Frame& frame) {
    Bytes out;
    putU32(out, kMagic);
    putU32(out, frame.flags);
    putU32(out, static_cast<uint32_t>(frame.msgid));
    putU32(out, frame.sequence);
    putU32(out, static_cast<uint32_t>(frame.payload.size()));
    out.insert(out.end(), frame.payload.begin(), frame.payload.end());
    return out;
}

struct Parsed {
    std::vector<Frame> frames; // the complete, well-formed frames before the first problem
    bool malformed = false;    // a header broke the rules
};

Parsed parseStream(const Bytes& stream, bool replies) {
    Parsed parsed;
    size_t at = 0;
    uint32_t allowed = replies ? (kReply | kHasData) : (kRequest | kWantsReply | kHasData);
    uint32_t required = replies ? kReply : kRequest;
    while (stream.size() - at >= 20) {
        uint32_t flags = u32At(stream, at + 4);
        uint32_t length = u32At(stream, at + 16);
        if (u32At(stream, at) != kMagic || (flags & ~allowed) || !(flags & required) ||
            length > kLargestPayload || (length && !(flags & kHasData))) {
            parsed.malformed = true;
            return parsed;
        }
        if (stream.size() - at - 20 < length)
            break;
        Frame frame{flags, static_cast<int32_t>(u32At(stream, at + 8)), u32At(stream, at + 12),
                    Bytes(stream.begin() + long(at + 20), stream.begin() + long(at + 20 + length))};
        parsed.frames.push_back(std::move(frame));
        at += 20 + length;
    }
    return parsed;
}

// ---- Sockets ----

int connectTo(const std::string& portName) {
    auto paths = runloop::ports::pathsFor(portName);
    check(paths.has_value(), "no path for the port");
    runloop::ports::SocketAddress address;
    check(runloop::ports::makeAddress(paths->socket, address), "no address for the port");
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    check(fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0,
          "cannot connect to the port");
    return fd;
}

int listenAt(const std::string& portName) {
    auto paths = runloop::ports::pathsFor(portName);
    check(paths.has_value(), "no path for the port");
    unlink(paths->socket.c_str());
    runloop::ports::SocketAddress address;
    check(runloop::ports::makeAddress(paths->socket, address), "no address for the port");
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    check(fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0 &&
              listen(fd, 8) == 0,
          "cannot listen at the port");
    return fd;
}

void writeAll(int fd, const Bytes& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the other side dropped us: what it read decides the outcome
        done += size_t(n);
    }
}

// Everything readable now; `closed` tells whether the other side has hung up.
Bytes readAvailable(int fd, bool& closed) {
    Bytes out;
    closed = false;
    uint8_t chunk[16 * 1024];
    for (;;) {
        ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            out.insert(out.end(), chunk, chunk + n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        return out;
    }
}

void runLoopBriefly(int passes) {
    for (int i = 0; i < passes; ++i)
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
}

// ---- The server side ----

const char* const kServerName = "keyvane.fuzz.server";
const char* const kSenderName = "keyvane.fuzz.sender";

struct Call {
    int32_t msgid;
    bool hasData;
    Bytes data;
};
std::vector<Call> calls;

CFDataRef echo(CFMessagePortRef, SInt32 msgid, CFDataRef data, void*) {
    Call call{msgid, data != nullptr, {}};
    if (data)
        call.data.assign(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
    calls.push_back(std::move(call));
    return data ? CFDataCreateCopy(nullptr, data) : nullptr;
}

CFMessagePortRef server;

void serveStream(const Bytes& stream, bool hangUp) {
    calls.clear();
    Parsed expected = parseStream(stream, false);
    int fd = connectTo(kServerName);
    writeAll(fd, stream);
    if (hangUp)
        shutdown(fd, SHUT_WR);
    runLoopBriefly(4);

    Bytes expectedReplies;
    check(calls.size() == expected.frames.size(), "the callout saw other requests than were sent");
    for (size_t i = 0; i < calls.size(); ++i) {
        const Frame& request = expected.frames[i];
        bool hasData = request.flags & kHasData;
        check(calls[i].msgid == request.msgid && calls[i].hasData == hasData &&
                  calls[i].data == request.payload,
              "a request reached the callout altered");
        if (request.flags & kWantsReply) {
            Bytes reply = frameBytes(
                Frame{kReply | (hasData ? kHasData : 0u), request.msgid, request.sequence, request.payload});
            expectedReplies.insert(expectedReplies.end(), reply.begin(), reply.end());
        }
    }
    bool closed = false;
    Bytes replies = readAvailable(fd, closed);
    check(replies == expectedReplies, "the replies differ from the requests answered");
    // A malformed header ends the connection, and so does the peer's hang-up; otherwise it stays open.
    bool dropped = expected.malformed || hangUp;
    check(closed == dropped, "the connection was dropped wrongly, or not when it should have been");
    close(fd);
    runLoopBriefly(2); // the server notices the hang-up and forgets the peer
}

// A well-formed request afterwards is still served: no bad peer stops the server.
void checkServerStillServes() {
    calls.clear();
    Frame ping{kRequest | kWantsReply | kHasData, 7, 99, {'p', 'i', 'n', 'g'}};
    int fd = connectTo(kServerName);
    writeAll(fd, frameBytes(ping));
    runLoopBriefly(4);
    bool closed = false;
    Bytes reply = readAvailable(fd, closed);
    check(calls.size() == 1 && reply == frameBytes(Frame{kReply | kHasData, 7, 99, ping.payload}),
          "the server no longer serves after a bad peer");
    close(fd);
    runLoopBriefly(2);
}

// ---- The sender side ----

int fakeServer = -1;

void receiveReplies(const Bytes& stream, bool hangUp) {
    auto name = adoptCF(CFStringCreateWithCString(nullptr, kSenderName, kCFStringEncodingUTF8));
    auto remote = adoptCF(CFMessagePortCreateRemote(nullptr, name.get()));
    check(remote != nullptr, "cannot make the remote port");
    int peer = accept4(fakeServer, nullptr, nullptr, SOCK_CLOEXEC);
    check(peer >= 0, "the remote port did not connect");
    writeAll(peer, stream);
    if (hangUp)
        shutdown(peer, SHUT_WR);

    // A fresh remote port numbers its first request 1.
    const uint8_t requestBytes[] = {'q'};
    auto request = adoptCF(CFDataCreate(nullptr, requestBytes, sizeof requestBytes));
    CFDataRef answer = nullptr;
    SInt32 result =
        CFMessagePortSendRequest(remote.get(), 5, request.get(), 1.0, 0.0, kCFRunLoopDefaultMode, &answer);
    auto answerHolder = adoptCF(answer);

    Parsed parsed = parseStream(stream, true);
    const Frame* mine = nullptr;
    for (const Frame& frame : parsed.frames) {
        if (frame.sequence == 1) {
            mine = &frame;
            break;
        }
    }
    if (mine) {
        check(result == kCFMessagePortSuccess, "a reply that came was not taken");
        bool hasData = mine->flags & kHasData;
        check((answer != nullptr) == hasData, "the reply's data flag was not kept");
        check(!answer || Bytes(CFDataGetBytePtr(answer),
                               CFDataGetBytePtr(answer) + CFDataGetLength(answer)) == mine->payload,
              "the reply's data was altered");
    } else if (parsed.malformed) {
        check(result == kCFMessagePortTransportError, "a malformed reply was not reported");
    } else if (hangUp) {
        check(result == kCFMessagePortBecameInvalidError, "a hang-up before the reply was not reported");
    } else {
        check(result == kCFMessagePortReceiveTimeout, "a missing reply was not a time-out");
    }
    CFMessagePortInvalidate(remote.get());
    close(peer);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/keyvane-fuzz-ports-XXXXXX";
    check(mkdtemp(folder) != nullptr, "cannot make a runtime folder");
    setenv("XDG_RUNTIME_DIR", folder, 1);
    auto name = adoptCF(CFStringCreateWithCString(nullptr, kServerName, kCFStringEncodingUTF8));
    server = CFMessagePortCreateLocal(nullptr, name.get(), echo, nullptr, nullptr);
    check(server != nullptr, "cannot make the local port");
    auto source = adoptCF(CFMessagePortCreateRunLoopSource(nullptr, server, 0));
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source.get(), kCFRunLoopDefaultMode);
    fakeServer = listenAt(kSenderName);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0 || size - 1 > kMaxStream)
        return 0;
    Bytes stream(bytes + 1, bytes + size);

    // Headers encode back to the bytes they were read from.
    if (stream.size() >= runloop::ports::kHeaderSize) {
        runloop::ports::FrameHeader header = runloop::ports::decodeHeader(stream.data());
        header.length = 0;
        Bytes encoded = runloop::ports::encodeFrame(header, nullptr);
        check(std::equal(encoded.begin(), encoded.begin() + 16, stream.begin()),
              "a header changed on the way");
    }

    bool hangUp = bytes[0] & 2;
    if (bytes[0] & 1) {
        receiveReplies(stream, hangUp);
    } else {
        serveStream(stream, hangUp);
        checkServerStillServes();
    }
    return 0;
}
