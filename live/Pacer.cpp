// The pace of a lab run.
#include "live/Pacer.h"

#include <cmath>

namespace live {

void Pacer::SetRate(double stepsPerSecond, Clock::time_point now) {
    rate_ = std::isfinite(stepsPerSecond) && stepsPerSecond > 0.0 ? stepsPerSecond : 0.0;
    start_ = now;
    made_ = 0;
}

std::int64_t Pacer::Due(Clock::time_point now) const {
    if (FullSpeed()) return INT64_MAX;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    if (seconds < 0.0) return 0;
    const double due = std::floor(seconds * rate_) + 1.0;
    // A pace left alone for ages cannot overflow the count.
    if (due > 1e15) return INT64_MAX;
    const auto owed = static_cast<std::int64_t>(due) - made_;
    return owed > 0 ? owed : 0;
}

Pacer::Clock::time_point Pacer::NextDue() const {
    if (FullSpeed()) return start_;
    return start_ + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(static_cast<double>(made_) / rate_));
}

}  // namespace live
