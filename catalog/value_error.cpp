#include "catalog/value_error.h"

#include "catalog/units.h"

namespace {

// Where the error's mark starts and how long it is; npos when none. The
// mark is looked for after the first character, so that a leading sign
// belongs to the value.
size_t FindMark(std::string_view text, size_t& length) {
  static constexpr std::string_view kMarks[] = {"\xC2\xB1", "+/-", "+-"};
  for (size_t at = 1; at < text.size(); ++at)
    for (std::string_view mark : kMarks)
      if (text.substr(at, mark.size()) == mark) {
        length = mark.size();
        return at;
      }
  return std::string_view::npos;
}

}  // namespace

bool ParseValueWithError(std::string_view text, ValueWithError& out, std::string& why) {
  out = ValueWithError{};
  size_t length = 0;
  const size_t mark = FindMark(text, length);
  const std::string_view value = text.substr(0, mark);
  if (!ParseTrimmedReal(value, out.value)) {
    why = WhyNotAReal(value);
    return false;
  }
  if (mark == std::string_view::npos) return true;
  const std::string_view error = text.substr(mark + length);
  if (!ParseTrimmedReal(error, out.error)) {
    why = "the error after \xC2\xB1 is " + WhyNotAReal(error);
    return false;
  }
  if (out.error < 0) {
    why = "the error after \xC2\xB1 is negative";
    return false;
  }
  out.has_error = true;
  return true;
}
