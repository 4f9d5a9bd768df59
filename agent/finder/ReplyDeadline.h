// ReplyDeadline.h - how long the replies of one query may take together.
#pragma once

#include <AE/AppleEvents.h>

#include <chrono>
#include <optional>

class ReplyDeadline {
  public:
    // Without a budget every send waits the Apple Event Manager's default time.
    ReplyDeadline() = default;
    explicit ReplyDeadline(std::chrono::milliseconds budget);

    // The time-out of the next send in ticks: kAEDefaultTimeout without a budget, 0 when the budget is
    // spent (nothing is to be sent then). Rounded down, so that the sends end within the budget.
    SInt32 nextTimeOut() const;

  private:
    std::optional<std::chrono::steady_clock::time_point> m_end;
};
