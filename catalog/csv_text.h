// CSV text as spreadsheets and scripts write it: lines, fields and quoting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The lines of `text` without their ends, after a leading UTF-8 byte-order
// mark. A line ends at LF, CR LF or CR alone, in any mix, so that line k of
// the result (from 0) is line k + 1 as an editor counts it. A last line
// without an end is a line; an empty text has none.
std::vector<std::string_view> TextLines(std::string_view text);

// `text` without the blanks and tabs at its ends.
std::string_view TrimBlanks(std::string_view text);

// Whether `a` and `b` are the same text but for the case of ASCII letters
// (header names, units, file extensions).
bool SameIgnoringCase(std::string_view a, std::string_view b);

// Whether a line of a user's file holds nothing but blanks, or a comment
// that starts with '#' after them.
bool IsBlankOrCommentLine(std::string_view line);

// Whether `c` appears in `line` outside quoted fields.
bool HasOutsideQuotes(std::string_view line, char c);

// Splits one CSV line at `separator` (',', ';' or '\t') into fields, each
// trimmed of blanks and tabs (of blanks only when the tab separates); a
// field may be quoted ("a, b" or "a ""quoted"" b"), which keeps its
// separators and blanks. False for an unclosed quote or text after a
// closing quote.
bool SplitCsvLine(std::string_view line, std::vector<std::string>& fields, char separator = ',');

// `text` as one field of a comma-separated line:
//   - as it is when it holds no comma, semicolon, quote or control byte
//     (backslashes included: scripts read such names as they are);
//   - else in quotes, each quote doubled. When it also holds control bytes
//     (below 0x20, tab and line ends included, and 0x7f), each is written
//     \u00XX with lower-case hex, as the draw log writes JSON strings, and
//     each backslash \\, so that "\u0000" written by the program is always
//     a control byte and "\\u0000" the six characters. Bytes from 0x80 on
//     (UTF-8) are kept as they are.
std::string CsvQuoted(const std::string& text);

// `text` as a table on a terminal may show it: each control character
// (below 0x20, 0x7f, and U+0080 to U+009F) written \u00XX with lower-case
// hex as CsvQuoted writes them, each byte that is not UTF-8 \xXX, and when
// any is, each backslash \\; the rest kept. Nothing from a file can then
// move the cursor, clear the screen or retitle the window.
std::string TerminalText(std::string_view text);
