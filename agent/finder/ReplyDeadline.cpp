// ReplyDeadline.cpp - the time left for a query's replies, in the ticks AESend counts in.
#include "ReplyDeadline.h"

#include <algorithm>

ReplyDeadline::ReplyDeadline(std::chrono::milliseconds firstReply, std::chrono::milliseconds all)
    : m_firstEnd(Clock::now() + std::min(firstReply, all)), m_end(Clock::now() + all) {}

SInt32 ReplyDeadline::nextTimeOut() const {
    if (!m_end)
        return kAEDefaultTimeout;
    Clock::time_point end = m_firstAsked ? *m_end : *m_firstEnd;
    m_firstAsked = true;
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now());
    if (left.count() <= 0)
        return 0;
    constexpr long long kMicrosecondsPerTick = 1'000'000 / 60;
    return static_cast<SInt32>(left.count() / kMicrosecondsPerTick);
}
