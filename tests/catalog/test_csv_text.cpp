// CSV text: fields at each separator, and names written as fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/csv_text.h"

namespace {

// The name labels a failure, since the text itself may hold bytes that do not print.
struct QuotedCase {
  const char* name;
  std::string text;
  std::string written;
};

TEST(CsvQuoted, PlainNamesAsTheyAreOthersQuotedWithControlBytesEscaped) {
  // Quotes are added for a comma, a semicolon, a quote or a control byte. A backslash is doubled
  // just where a control byte brings in escapes: a\b,c keeps its one backslash, but with a line
  // end after a\b it becomes two, so that a backslash from the name cannot be read as the start of
  // an escape. The NUL case gives its length because a plain literal would end at the zero byte.
  const QuotedCase cases[] = {
      {"plain", "alf Cen AB", "alf Cen AB"},
      {"UTF-8", "\u03b8\u00b9 Ori C", "\u03b8\u00b9 Ori C"},
      {"backslash alone stays", "C:\\lists\\u0000", "C:\\lists\\u0000"},
      {"comma", "alf Cen, AB", "\"alf Cen, AB\""},
      {"semicolon", "A;B", "\"A;B\""},
      {"quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
      {"backslash with a comma stays", "a\\b,c", "\"a\\b,c\""},
      {"NUL", std::string("A\0B", 3), "\"A\\u0000B\""},
      {"tab", "A\tB", "\"A\\u0009B\""},
      {"line ends", "A\r\nB", "\"A\\u000d\\u000aB\""},
      {"escape, lower-case hex", "\x1b[1m", "\"\\u001b[1m\""},
      {"unit separator", "\x1f", "\"\\u001f\""},
      {"DEL", "A\x7f", "\"A\\u007f\""},
      {"backslash with control bytes doubled", "a\\b\n", "\"a\\\\b\\u000a\""},
      {"all at once", "x,\"\\\x01", "\"x,\"\"\\\\\\u0001\""},
      {"bytes from 0x80 kept among escapes", "\u03b8\x02", "\"\u03b8\\u0002\""},
      {"blank is no control byte", " ", " "},
      {"empty", "", ""},
  };
  for (const QuotedCase& c : cases) EXPECT_EQ(CsvQuoted(c.text), c.written) << c.name;
}

TEST(CsvQuoted, NamesWithoutControlBytesReadBackAtEachSeparator) {
  // CsvQuoted is not told the separator, so what it writes has to read back at any of the three:
  // a;b is quoted even for a line split at commas.
  for (const std::string name : {"alf Cen, AB", "a;b", "say \"hi\"", "\"", ",;,", "x\\y"}) {
    for (char separator : {',', ';', '\t'}) {
      std::vector<std::string> fields;
      const std::string line = CsvQuoted(name) + separator + "10";
      ASSERT_TRUE(SplitCsvLine(line, fields, separator)) << line;
      EXPECT_EQ(fields, (std::vector<std::string>{name, "10"})) << line;
    }
  }
}

// For a line that is refused, the fields are left empty and are not compared.
struct SplitCase {
  const char* line;
  char separator;
  bool ok;
  std::vector<std::string> fields;
};

// What a file may hold, shown on a terminal: no byte that a terminal takes
// as a command gets through, and the escapes cannot be confused with text.
TEST(TerminalText, ControlsAndBytesThatAreNotUtf8AreShownEscaped) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"STF 1523AB", "STF 1523AB"},
      {"\xCE\xB1 Cen \xC3\xA9", "\xCE\xB1 Cen \xC3\xA9"},
      {"back\\slash", "back\\slash"},
      {"\x1B]0;owned\x07", "\\u001b]0;owned\\u0007"},
      {"\x1B[2J and a \\", "\\u001b[2J and a \\\\"},
      {std::string("nul\0", 4), "nul\\u0000"},
      {"del\x7F", "del\\u007f"},
      {"csi \xC2\x9B" "31m", "csi \\u009b31m"},
      {"raw \x9B" "31m", "raw \\x9b31m"},
      {"cut \xE2\x82", "cut \\xe2\\x82"},
  };
  for (const auto& c : cases) EXPECT_EQ(TerminalText(c.in), c.out) << c.in;
}

TEST(SplitCsvLine, EachSeparatorWithQuotesAndBlanks) {
  // Blanks around a field are dropped and those inside quotes kept, and a separator at the end
  // opens one more, empty field. A tab counts as a blank unless it is the separator, where two in
  // a row enclose an empty field.
  const SplitCase cases[] = {
      {"a;b , c;", ';', true, {"a", "b , c", ""}},
      {" a ; \"b; c\" ;d", ';', true, {"a", "b; c", "d"}},
      {"\"x\"\"y\";z", ';', true, {"x\"y", "z"}},
      {"\"open;x", ';', false, {}},
      {"\"closed\" x;y", ';', false, {}},
      {"a\t\tc\t", '\t', true, {"a", "", "c", ""}},
      {" a \t\" b\tc \" \td", '\t', true, {"a", " b\tc ", "d"}},
      {"\"a\" ,b", '\t', false, {}},
      {"\ta,b\t", ',', true, {"a", "b"}},
  };
  for (const SplitCase& c : cases) {
    std::vector<std::string> fields;
    bool ok = SplitCsvLine(c.line, fields, c.separator);
    EXPECT_EQ(ok, c.ok) << c.line;
    // Where the outcome already differs from the expected one, the fields would add nothing but a
    // second failure.
    if (ok && c.ok) {
      EXPECT_EQ(fields, c.fields) << c.line;
    }
  }
}

// A doubled quote does not close its field: in the last line the semicolon after it is still
// inside, whereas in the third the field closes before the semicolon.
TEST(HasOutsideQuotes, SeparatorsInsideQuotesDoNotCount) {
  EXPECT_TRUE(HasOutsideQuotes("a;b", ';'));
  EXPECT_FALSE(HasOutsideQuotes("\"a;b\",c", ';'));
  EXPECT_TRUE(HasOutsideQuotes("\"a\"\"b\";c", ';'));
  EXPECT_FALSE(HasOutsideQuotes("\"a\"\";b\"", ';'));
}

}  // namespace
