// ReplyDeadline.h - how long the replies of one query may take together.
#pragma once

#include <AE/AppleEvents.h>

#include <chrono>
#include <optional>

class ReplyDeadline {
  public:
    // Without a budget every send waits the Apple Event Manager's default time.
    ReplyDeadline() = default;
    // The first reply within `firstReply` (a receiver that does not answer costs no more), all of them
    // within `all` (one that answered is alive, if slowed down by a busy machine).
    ReplyDeadline(std::chrono::milliseconds firstReply, std::chrono::milliseconds all);

    // The time-out of the next send in ticks: kAEDefaultTimeout without a budget, 0 when the budget is
    // spent (nothing is to be sent then). Rounded down, so that the sends end within the budget.
    SInt32 nextTimeOut() const;

  private:
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> m_firstEnd;
    std::optional<Clock::time_point> m_end;
    mutable bool m_firstAsked = false; // the first send is the one bounded by m_firstEnd
};
