// FormatFixed: the texts of every number on the graphics screen.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "app/output/format.h"

namespace {

struct FormatCase {
  const char* name;
  Real value;
  int decimals;
  int max_length;
  const char* expected;
};

const FormatCase kFormatCases[] = {
    // Rounding half away from zero on the exact digits, not printf's.
    {"half up", 0.125, 2, 7, "0.13"},
    {"half up negative", -0.125, 2, 7, "-0.13"},
    {"2.675 is below the half", 2.675, 2, 7, "2.67"},
    {"1.0005 is below the half", 1.0005, 3, 7, "1.000"},
    {"Rho 1.23456", 1.23456, 3, 7, "1.235"},
    {"AppEcc 0.12345", 0.12345, 3, 7, "0.123"},
    {"AppEcc 1", 1, 3, 7, "1.000"},
    {"Epoch 1990.257", 1990.257, 2, 7, "1990.26"},
    {"Epoch 2002", 2002, 2, 7, "2002.00"},
    // Carry through every digit.
    {"carry 0.9996", 0.9996, 3, 7, "1.000"},
    {"carry Theta 359.96", 359.96, 1, 7, "360.0"},
    {"carry 9.9999", 9.9999, 2, 7, "10.00"},
    {"carry 99.95", 99.95, 1, 7, "100.0"},
    {"carry into a new digit, no decimals", 999.5, 0, 7, "1000"},
    {"round up from below the first kept place", 0.0005, 3, 7, "0.001"},
    // The minus sign stays on a value that rounds to zero.
    {"negative rounds to zero", -0.0004, 3, 7, "-0.000"},
    {"negative rounds to zero, no decimals", -0.4, 0, 7, "-0"},
    {"negative zero is not negative", -0.0, 2, 7, "0.00"},
    {"zero", 0, 2, 5, "0.00"},
    {"no decimals", 2.5, 0, 7, "3"},
    {"no decimals negative", -2.5, 0, 7, "-3"},
    {"below one keeps a single 0", 0.4, 3, 7, "0.400"},
    {"tiny", 1e-300, 3, 7, "0.000"},
    {"smallest subnormal", 5e-324, 3, 7, "0.000"},
    // Scale texts.
    {"scale 2", 2, 2, 5, "2.00"},
    {"scale 0.7", 0.7, 2, 5, "0.70"},
    {"scale 123 cut to 5", 123, 2, 5, "123.0"},
    {"scale 0.05", 0.05, 2, 6, "0.05"},
    // The cut keeps the first n characters unchanged.
    {"cut -123.4567", -123.4567, 3, 7, "-123.45"},
    {"cut drops the point", 1234567.891, 2, 7, "1234567"},
    {"cut to nothing", 1.5, 1, 0, ""},
    {"cut of a huge value", 1e300, 3, 7, "1000000"},
    // Only 12 significant digits count: later ones are dropped, never rounded.
    {"13th digit dropped", 1.000000000005, 11, 20, "1.00000000000"},
    {"dropped digits read as zeros", 0.1234567890125, 13, 20, "0.1234567890120"},
    {"large integer cut to 12 digits", 123456789012345.0, 0, 20, "123456789012000"},
    {"a half in the 13th digit is dropped", 1234567890.125, 2, 20, "1234567890.12"},
};

TEST(FormatFixed, CasesTable) {
  for (const auto& c : kFormatCases) {
    EXPECT_EQ(FormatFixed(c.value, c.decimals, c.max_length), c.expected)
        << "case '" << c.name << "': FormatFixed(" << c.value << ", " << c.decimals << ", "
        << c.max_length << ")";
  }
}

TEST(FormatFixed, NonFiniteValuesGiveShortWords) {
  EXPECT_EQ(FormatFixed(std::numeric_limits<Real>::quiet_NaN(), 3, 7), "NAN");
  EXPECT_EQ(FormatFixed(std::numeric_limits<Real>::infinity(), 3, 7), "INF");
  EXPECT_EQ(FormatFixed(-std::numeric_limits<Real>::infinity(), 3, 2), "-I");
}

// Over many magnitudes and digits: the text reads back within half a unit
// of the last place (plus what the 12-digit cut may drop), carries nothing
// wrongly and has the form -?digits(.digits)?.
TEST(FormatFixed, TextReadsBackWithinHalfAUnit) {
  uint64_t seed = 0x9E3779B97F4A7C15u;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (int i = 0; i < 20000; ++i) {
    Real mantissa = static_cast<Real>(next() % 10000000000000u) / 1e13;  // [0, 1)
    int exponent = static_cast<int>(next() % 12) - 4;
    Real value = mantissa * std::pow(10.0, exponent) * ((next() & 1) ? -1 : 1);
    int decimals = static_cast<int>(next() % 6);
    std::string text = FormatFixed(value, decimals, 40);

    size_t point = text.find('.');
    size_t first_digit = text[0] == '-' ? 1 : 0;
    ASSERT_EQ(text[0] == '-', value < 0) << text;
    ASSERT_EQ(point == std::string::npos, decimals == 0) << text;
    if (decimals > 0) {
      ASSERT_EQ(text.size() - point - 1, static_cast<size_t>(decimals)) << text;
    }
    size_t integer_digits = (point == std::string::npos ? text.size() : point) - first_digit;
    ASSERT_GE(integer_digits, 1u) << text;
    if (integer_digits > 1) {
      ASSERT_NE(text[first_digit], '0') << "leading zero in " << text;
    }

    Real back = std::strtod(text.c_str(), nullptr);
    Real allowed = 0.5 * std::pow(10.0, -decimals) + std::fabs(value) * 1e-11;
    ASSERT_LE(std::fabs(back - value), allowed)
        << "value " << value << " with " << decimals << " decimals gave " << text;
  }
}

}  // namespace
