#include "app/output/format.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace {

constexpr int kSignificantDigits = 12;
// Digits after the point that write any double exactly (767 significant).
constexpr int kMaxPrecision = 766;

// The first digits of a positive finite magnitude, cut (not rounded) to
// kSignificantDigits, and the power of ten of the first one:
// magnitude = d0.d1d2... x 10^exponent.
struct LeadingDigits {
  char digits[kSignificantDigits];
  int exponent;
};

// Writes `magnitude` in scientific form with `precision` digits after the
// point, correctly rounded at the last of them. Returns the digits (point
// removed) and the exponent.
int ScientificDigits(Real magnitude, int precision, char* digits, int capacity,
                     int& exponent) {
  // "d." + precision digits + "e-324" fits in precision + 8 characters.
  char text[kMaxPrecision + 8];
  auto result = std::to_chars(text, text + sizeof text, magnitude,
                              std::chars_format::scientific, precision);
  char* e = static_cast<char*>(std::memchr(text, 'e', static_cast<size_t>(result.ptr - text)));
  int count = 0;
  for (char* p = text; p < e && count < capacity; ++p)
    if (*p != '.') digits[count++] = *p;
  exponent = 0;
  std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), result.ptr, exponent);
  return count;
}

// The exact decimal expansion of `magnitude` cut to 12 significant digits.
// A correctly rounded 25-digit form has the same first 12 digits as the
// exact expansion unless its rounding carried into them, which leaves digits
// 13 to 25 all zero; only then is the full exact expansion (at most 767
// significant digits for a double) written out.
LeadingDigits CutToSignificantDigits(Real magnitude) {
  constexpr int kQuickPrecision = 24;
  LeadingDigits result{};
  char digits[kQuickPrecision + 1];
  int count = ScientificDigits(magnitude, kQuickPrecision, digits, kQuickPrecision + 1,
                               result.exponent);
  bool carry_possible = true;
  for (int i = kSignificantDigits; i < count; ++i)
    if (digits[i] != '0') carry_possible = false;
  if (carry_possible) {
    char exact[kMaxPrecision + 1];
    ScientificDigits(magnitude, kMaxPrecision, exact, kMaxPrecision + 1, result.exponent);
    std::memcpy(result.digits, exact, kSignificantDigits);
  } else {
    std::memcpy(result.digits, digits, kSignificantDigits);
  }
  return result;
}

// Adds one to a string of decimal digits, with carry; "" + 1 is "1".
void Increment(std::string& digits) {
  for (auto i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

// The magnitude rounded half away from zero to `decimals` places, as the
// digits of magnitude x 10^decimals (an integer), without leading zeros.
std::string ScaledRoundedDigits(Real magnitude, int decimals) {
  if (magnitude == 0) return "";
  LeadingDigits lead = CutToSignificantDigits(magnitude);
  // Digit i stands for 10^(exponent - i); those down to 10^-decimals are kept.
  long long kept = static_cast<long long>(lead.exponent) + decimals + 1;
  std::string digits;
  if (kept >= kSignificantDigits) {
    digits.assign(lead.digits, kSignificantDigits);
    digits.append(static_cast<size_t>(kept - kSignificantDigits), '0');
    return digits;
  }
  if (kept < 0) return "";  // the first dropped digit is a leading zero
  digits.assign(lead.digits, static_cast<size_t>(kept));
  if (lead.digits[kept] >= '5') Increment(digits);
  return digits;
}

std::string NonFiniteText(Real value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

}  // namespace

std::string FormatFixed(Real value, int decimals, int max_length) {
  if (decimals < 0) decimals = 0;
  std::string text;
  if (!std::isfinite(value)) {
    text = NonFiniteText(value);
  } else {
    std::string digits = ScaledRoundedDigits(std::fabs(value), decimals);
    // At least one integer digit in front of the decimals.
    if (digits.size() < static_cast<size_t>(decimals) + 1)
      digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
    size_t integer_length = digits.size() - static_cast<size_t>(decimals);
    if (value < 0) text += '-';
    text.append(digits, 0, integer_length);
    if (decimals > 0) {
      text += '.';
      text.append(digits, integer_length, std::string::npos);
    }
  }
  if (max_length < 0) max_length = 0;
  if (text.size() > static_cast<size_t>(max_length)) text.resize(static_cast<size_t>(max_length));
  return text;
}
