// The pace of a lab run: how many steps a worker may make now so that a run
// goes at a chosen number of steps a second, from a few (one can follow each
// step) up to full speed (the worker then never asks). Plain C++.
#pragma once

#include <chrono>
#include <cstdint>

namespace live {

class Pacer {
  public:
    using Clock = std::chrono::steady_clock;

    // Steps a second from now on; 0 (or less) is full speed. The count starts
    // again, so that a change of pace or a pause makes no burst of steps.
    void SetRate(double stepsPerSecond, Clock::time_point now);
    void Restart(Clock::time_point now) { SetRate(rate_, now); }
    double Rate() const { return rate_; }
    bool FullSpeed() const { return rate_ <= 0.0; }

    // Steps due at `now` and not yet made: the first falls due when the rate
    // is set, the k-th (k - 1) / rate seconds later.
    std::int64_t Due(Clock::time_point now) const;
    void Made(std::int64_t steps) { made_ += steps; }
    // When the next step falls due.
    Clock::time_point NextDue() const;

  private:
    double rate_ = 0.0;
    Clock::time_point start_{};
    std::int64_t made_ = 0;
};

}  // namespace live
