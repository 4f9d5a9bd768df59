// PortFrame.h - the framing of message-port requests and replies on a stream socket (internal).
//
// Every message is a 20-byte header followed by `length` bytes of data, in the byte order of the
// machine (both ends are on it):
//   magic    u32  'KVMP' (0x4B564D50)
//   flags    u32  kRequest | kWantsReply | kHasData, or kReply | kHasData
//   msgid    s32  the request's message ID, echoed by the reply
//   sequence u32  chosen by the sender, echoed by the reply, so a late reply is told apart
//   length   u32  bytes that follow; at most kMaxPayload; 0 unless kHasData
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace runloop::ports {

constexpr uint32_t kFrameMagic = 0x4B564D50;
constexpr size_t kHeaderSize = 20;
constexpr uint32_t kMaxPayload = 16u << 20;

enum FrameFlags : uint32_t {
    kRequest = 1u << 0,
    kWantsReply = 1u << 1,
    kReply = 1u << 2,
    kHasData = 1u << 3,
};

struct FrameHeader {
    uint32_t magic = kFrameMagic;
    uint32_t flags = 0;
    int32_t msgid = 0;
    uint32_t sequence = 0;
    uint32_t length = 0;
};

FrameHeader decodeHeader(const uint8_t* bytes);
std::vector<uint8_t> encodeFrame(const FrameHeader& header, const uint8_t* payload);

// Empty when the header is well-formed for the expected kind; otherwise why not.
std::string headerProblem(const FrameHeader& header, bool expectReply);

} // namespace runloop::ports
