// PortFrame.cpp - encoding and checking message-port frame headers.
#include "runloop/PortFrame.h"

#include <cstring>

namespace runloop::ports {

// Reads the five fields in order from the first 20 bytes, in the machine's byte order. The caller
// must supply at least kHeaderSize bytes; nothing is checked here, since headerProblem judges the
// result.
FrameHeader decodeHeader(const uint8_t* bytes) {
    FrameHeader header;
    std::memcpy(&header.magic, bytes, 4);
    std::memcpy(&header.flags, bytes + 4, 4);
    std::memcpy(&header.msgid, bytes + 8, 4);
    std::memcpy(&header.sequence, bytes + 12, 4);
    std::memcpy(&header.length, bytes + 16, 4);
    return header;
}

// The frame is the header plus `length` payload bytes, so `payload` must hold header.length bytes.
// It may be null only when length is 0, because the copy is then skipped.
std::vector<uint8_t> encodeFrame(const FrameHeader& header, const uint8_t* payload) {
    std::vector<uint8_t> frame(kHeaderSize + header.length);
    std::memcpy(frame.data(), &header.magic, 4);
    std::memcpy(frame.data() + 4, &header.flags, 4);
    std::memcpy(frame.data() + 8, &header.msgid, 4);
    std::memcpy(frame.data() + 12, &header.sequence, 4);
    std::memcpy(frame.data() + 16, &header.length, 4);
    if (header.length)
        std::memcpy(frame.data() + kHeaderSize, payload, header.length);
    return frame;
}

std::string headerProblem(const FrameHeader& header, bool expectReply) {
    if (header.magic != kFrameMagic)
        return "bad magic";
    // For a request, flags 0x0B (kRequest|kWantsReply|kHasData) pass. A request carrying kReply
    // (0x04) has a bit outside `allowed`, so it is "bad flags".
    uint32_t allowed = expectReply ? (kReply | kHasData) : (kRequest | kWantsReply | kHasData);
    uint32_t required = expectReply ? kReply : kRequest;
    if ((header.flags & ~allowed) || !(header.flags & required))
        return "bad flags";
    if (header.length > kMaxPayload)
        return "oversized (" + std::to_string(header.length) + " bytes)";
    if (header.length && !(header.flags & kHasData))
        return "data without the data flag";
    return {};
}

} // namespace runloop::ports
