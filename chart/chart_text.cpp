/*
 * Cleans text for drawing, or tests whether it is clean already. Both functions step through it
 * with the same decoder and the same Drawable test, which keeps their answers in agreement.
 */
#include "chart/chart_text.h"

#include "base/utf8.h"

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool Drawable(char32_t code) {
  return !(code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0xFFFE || code == 0xFFFF);
}

}  // namespace

std::string ChartSafeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    char32_t code;
    size_t length = Utf8SequenceAt(text, at, code);
    if (length == 0) {
      // Only one byte is skipped, so a good sequence right after a bad byte is still found.
      out += kReplacement;
      ++at;
      continue;
    }
    if (Drawable(code)) out.append(text.substr(at, length));
    else out += kReplacement;
    at += length;
  }
  return out;
}

bool IsChartSafeText(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    char32_t code;
    size_t length = Utf8SequenceAt(text, at, code);
    if (length == 0 || !Drawable(code)) return false;
    at += length;
  }
  return true;
}
