#include "chart/chart_numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kMinus[] = "\xE2\x88\x92";  // U+2212

std::string WithRealMinus(const char* text) {
  std::string out = text;
  if (!out.empty() && out[0] == '-') out = kMinus + out.substr(1);
  return out;
}

}  // namespace

std::string ElementText(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
  char text[64];
  int digits = 1;
  for (; digits <= 8; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  // %g writes a round value with an exponent ("5e+01"); the block writes
  // the figures as catalogues do ("50", "0.00005") while they stay short.
  const double magnitude = std::fabs(value);
  if (std::strchr(text, 'e') != nullptr && magnitude >= 1e-6 && magnitude < 1e12) {
    int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    std::snprintf(text, sizeof text, "%.*f", std::max(0, std::min(digits, 8) - 1 - exponent), value);
  }
  return WithRealMinus(text);
}

std::string ElementWithError(double value, double error) {
  if (!(error > 0) || !std::isfinite(error) || !std::isfinite(value)) return ElementText(value);
  if (error < 1e-12) return ElementText(value) + " \xC2\xB1 " + ElementText(error);
  // The Particle Data Group's rule, by the error's three leading digits:
  // 100-354 keep two significant digits, 355-949 one, 950-999 go up to
  // 1000 and keep two (0.0996 -> 0.10).
  int exponent = static_cast<int>(std::floor(std::log10(error)));
  double leading = std::round(error / std::pow(10.0, exponent - 2));
  if (leading >= 1000) {  // 0.9996: rounds up to a new leading digit
    ++exponent;
    leading = 100;
  }
  int place = leading <= 354 ? exponent - 1 : exponent;
  double quantum = std::pow(10.0, place);
  int decimals = std::max(0, -place);
  char value_text[64], error_text[64];
  // Rounded on the quantum first, so that the decimals printed are those of
  // the quantum even when it is tens or more ("1230 ± 120").
  double rounded = std::round(value / quantum) * quantum;
  if (rounded == 0) rounded = 0;  // no "-0"
  std::snprintf(value_text, sizeof value_text, "%.*f", decimals, rounded);
  std::snprintf(error_text, sizeof error_text, "%.*f", decimals, std::round(error / quantum) * quantum);
  return WithRealMinus(value_text) + " \xC2\xB1 " + error_text;
}
