// One rule for line ends: the catalogue's splitter of a text held whole and
// the streaming reader under every file give the same lines.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "catalog/csv_text.h"
#include "platform/line_reader.h"

namespace {

// The lines of `text` read in reads of `block` bytes, as "NUMBER:text".
std::vector<std::string> StreamedLines(std::string_view text, size_t block) {
  LineReader::Limits limits;
  limits.block = block;
  LineReader reader(limits);
  reader.UseText(text, "t");
  std::vector<std::string> seen;
  TextLine line;
  while (reader.Next(line)) seen.push_back(std::to_string(line.number) + ":" + std::string(line.text));
  return seen;
}

TEST(LineReader, AgreesWithTheWholeTextSplitterOnRandomLineEnds) {
  // Short lines with every mix of LF, CR LF and CR; TextLines splits the
  // text held whole, the reader in reads of a few bytes.
  std::mt19937 random(20240613);
  const char* ends[] = {"\n", "\r\n", "\r", "\n\r", ""};
  for (int round = 0; round < 50; ++round) {
    std::string text;
    int lines = static_cast<int>(random() % 40);
    for (int k = 0; k < lines; ++k) {
      text += std::string(random() % 6, static_cast<char>('a' + k % 26));
      text += ends[random() % 5];
    }
    std::vector<std::string> expected;
    std::vector<std::string_view> whole = TextLines(text);
    for (size_t k = 0; k < whole.size(); ++k)
      expected.push_back(std::to_string(k + 1) + ":" + std::string(whole[k]));
    for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{13}})
      ASSERT_EQ(StreamedLines(text, block), expected)
          << "round " << round << ", reads of " << block;
  }
}

}  // namespace
