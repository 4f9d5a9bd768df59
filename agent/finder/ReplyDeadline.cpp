// ReplyDeadline.cpp - the time left for a query's replies, in the ticks AESend counts in.
#include "ReplyDeadline.h"

ReplyDeadline::ReplyDeadline(std::chrono::milliseconds budget)
    : m_end(std::chrono::steady_clock::now() + budget) {}

SInt32 ReplyDeadline::nextTimeOut() const {
    if (!m_end)
        return kAEDefaultTimeout;
    auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(*m_end - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return 0;
    constexpr long long kMicrosecondsPerTick = 1'000'000 / 60;
    return static_cast<SInt32>(left.count() / kMicrosecondsPerTick);
}
