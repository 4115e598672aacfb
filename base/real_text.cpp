/*
 * Narrows extended values to Reals and writes Reals as text.
 */
#include "base/real_text.h"

#include <charconv>
#include <limits>

Real RoundToReal(Extended value) {
  constexpr Extended kLargest = std::numeric_limits<Real>::max();
  // Compared while still extended, so even a value barely above the largest Real gives infinity;
  // NaN fails both tests and reaches the cast.
  if (value > kLargest) return std::numeric_limits<Real>::infinity();
  if (value < -kLargest) return -std::numeric_limits<Real>::infinity();
  return static_cast<Real>(value);
}

std::string ShortestRealText(Real value) {
  char buf[32];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, result.ptr);
}
