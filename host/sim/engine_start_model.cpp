#include "engine_start_model.h"

#include <algorithm>

namespace kestrin::engine_start {

double after_starter(double progress) {
  if (!(progress < kCrankingLimit)) return progress; // running, or not a number
  return std::min(progress + kStarterStep, kCrankingLimit);
}

double after_start_end(double progress) {
  const bool cranking = progress > 0.0 && progress < kRunning; // not a number is neither
  return cranking ? kRunning : progress;
}

} // namespace kestrin::engine_start
