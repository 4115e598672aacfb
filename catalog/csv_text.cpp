/*
 * Cuts text into lines and CSV fields, and renders strings for CSV output or a terminal. TextLines
 * and TrimBlanks return views into the caller's text, which must outlive them, while SplitCsvLine
 * copies its fields into strings. The CSV functions scan byte by byte, which suits UTF-8 because
 * quotes and separators are ASCII and do not occur inside a multi-byte sequence; TerminalText
 * alone decodes sequences, through Utf8SequenceAt.
 */
#include "catalog/csv_text.h"

#include "base/utf8.h"

namespace {

// Taking an unsigned char keeps the bytes from 0x80 on out of the range below 0x20, where a signed
// char would put them.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

std::vector<std::string_view> TextLines(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find_first_of("\r\n");
    // Without a line end, `end` is npos and substr takes the whole rest, so the last line is
    // stored before the break. "a\n\nb\n" gives "a", "" and "b", with no empty line after the
    // final end.
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    // CR LF is one line end; CR or LF alone is one too.
    size_t after = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    text.remove_prefix(after);
  }
  return lines;
}

bool HasOutsideQuotes(std::string_view line, char c) {
  bool quoted = false;
  for (char k : line) {
    if (k == '"') quoted = !quoted;  // a doubled quote turns it twice
    else if (k == c && !quoted) return true;
  }
  return false;
}

bool SplitCsvLine(std::string_view line, std::vector<std::string>& fields, char separator) {
  // If a separating tab counted as a blank, empty fields would be skipped as padding and later
  // columns would shift left.
  const auto is_blank = [separator](char c) { return c == ' ' || (c == '\t' && separator != '\t'); };
  fields.clear();
  std::string field;
  size_t k = 0;
  // Each pass reads one field and stops at a separator or the end. After a trailing separator
  // there is one more pass, so "a," gives "a" and "", and an empty line gives one empty field.
  while (true) {
    field.clear();
    while (k < line.size() && is_blank(line[k])) ++k;
    if (k < line.size() && line[k] == '"') {
      ++k;
      while (true) {
        if (k >= line.size()) return false;  // no closing quote
        if (line[k] == '"') {
          if (k + 1 < line.size() && line[k + 1] == '"') {
            field += '"';
            k += 2;
            continue;
          }
          ++k;
          break;
        }
        field += line[k++];
      }
      while (k < line.size() && is_blank(line[k])) ++k;
      if (k < line.size() && line[k] != separator) return false;
    } else {
      while (k < line.size() && line[k] != separator) field += line[k++];
      while (!field.empty() && is_blank(field.back())) field.pop_back();
    }
    fields.push_back(field);
    if (k >= line.size()) return true;
    ++k;  // the separator
  }
}

std::string CsvQuoted(const std::string& text) {
  bool control = false;
  // The whole text is scanned first because one control byte anywhere changes how each backslash
  // is written.
  for (unsigned char c : text) control = control || IsControl(c);
  if (!control && text.find_first_of(",;\"") == std::string::npos) return text;
  static const char kHex[] = "0123456789abcdef";
  std::string quoted = "\"";
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"') {
      quoted += "\"\"";
    } else if (control && c == '\\') {
      quoted += "\\\\";
    } else if (IsControl(byte)) {
      quoted += "\\u00";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0x0F];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string TerminalText(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  auto is_control = [](char32_t code) { return code < 0x20 || (code >= 0x7f && code <= 0x9f); };
  bool escape = false;
  for (size_t at = 0, length; at < text.size() && !escape; at += length) {
    char32_t code;
    length = Utf8SequenceAt(text, at, code);
    // A length of 0 also sets `escape`, which ends the loop before a step of zero could repeat.
    escape = length == 0 || is_control(code);
  }
  if (!escape) return std::string(text);
  std::string out;
  for (size_t at = 0; at < text.size();) {
    char32_t code;
    const size_t length = Utf8SequenceAt(text, at, code);
    if (length == 0 || is_control(code)) {
      const unsigned value = length == 0 ? static_cast<unsigned char>(text[at]) : static_cast<unsigned>(code);
      out += length == 0 ? "\\x" : "\\u00";
      out += kHex[value >> 4];
      out += kHex[value & 0x0F];
    } else if (code == '\\') {
      out += "\\\\";  // so that an escape shown is always one
    } else {
      out.append(text.substr(at, length));
    }
    at += length == 0 ? 1 : length;
  }
  return out;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // Equal sizes keep b[k] in range below.
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (lower(a[k]) != lower(b[k])) return false;
  return true;
}

bool IsBlankOrCommentLine(std::string_view line) {
  size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos || line[first] == '#';
}
