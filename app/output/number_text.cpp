/*
 * Number-to-text helpers built on std::to_chars, whose output does not depend on the locale. Each
 * fills a local buffer and takes its length from the returned pointer, since to_chars writes no
 * terminating zero.
 */
#include "app/output/number_text.h"

#include <charconv>
#include <cmath>

std::string SignificantText(Real value, int digits) {
  char buf[40];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits).ptr);
}

std::string TenDigits(Real value) { return SignificantText(value, 10); }

void AppendShortest(std::string& out, Real value) {
  char buf[32];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

void AppendFixed(std::string& out, Real value, int decimals, int width, bool sign) {
  char buf[48];
  char* p = buf;
  if (sign && value >= 0) *p++ = '+';
  std::to_chars_result r{};
  // A fixed 1e300 would need 301 digits, more than `buf` holds. NaN and infinity fail this test
  // too and take the general form.
  if (std::fabs(value) < 1e15)
    r = std::to_chars(p, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  else
    r = std::to_chars(p, buf + sizeof buf, value, std::chars_format::general, 10);
  size_t length = static_cast<size_t>(r.ptr - buf);
  if (length < static_cast<size_t>(width)) out.append(static_cast<size_t>(width) - length, ' ');
  out.append(buf, length);
}

std::string FixedText(Real value, int decimals, bool sign) {
  std::string text;
  AppendFixed(text, value, decimals, 0, sign);
  return text;
}
