#include "platform/jobs/JobContext.h"

#include <cmath>

namespace solvane {

std::optional<std::int64_t> IOsServices::PerformanceFrequency() const {
  if (!HasHighResolutionCounter()) {
    return std::nullopt;
  }
  return PerformanceCountsPerSecond;
}

std::optional<std::int64_t> IOsServices::PerformanceCounter(const IClock& Clock) const {
  if (!HasHighResolutionCounter()) {
    return std::nullopt;
  }
  // Clock milliseconds to counts: 10^4 counts per millisecond.
  return std::llround(Clock.Now() * static_cast<double>(PerformanceCountsPerSecond / 1000));
}

}  // namespace solvane
