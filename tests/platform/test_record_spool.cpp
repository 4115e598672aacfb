// The spool of records: given back whole and in order, across the change
// from memory to its temporary file, records cut by the file's blocks
// included, and empty again for the next sequence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/record_spool.h"

namespace {

TEST(RecordSpool, GivesBackEveryRecordInOrderAcrossTheSpill) {
  // Empty records, bytes of every value, and one longer than a block of
  // the read-back, on both sides of a memory limit of 100 bytes.
  std::vector<std::string> records = {"", "first", std::string("\0\n\xFF", 3), ""};
  for (int k = 0; k < 300; ++k) records.push_back(std::string(k % 37, static_cast<char>('a' + k % 26)));
  records.push_back(std::string(200000, 'x'));
  records.push_back("last");
  for (size_t limit : {size_t{0}, size_t{100}, size_t{1} << 20}) {
    RecordSpool spool(limit);
    for (int round = 0; round < 2; ++round) {
      for (const std::string& r : records) ASSERT_TRUE(spool.Add(r));
      EXPECT_EQ(spool.size(), records.size());
      std::vector<std::string> back;
      std::vector<size_t> indices;
      ASSERT_TRUE(spool.Replay([&](size_t k, const std::string& r) {
        indices.push_back(k);
        back.push_back(r);
      })) << spool.error();
      EXPECT_EQ(back, records) << "limit " << limit << ", round " << round;
      for (size_t k = 0; k < indices.size(); ++k) ASSERT_EQ(indices[k], k);
      EXPECT_TRUE(spool.empty());
    }
  }
}

}  // namespace
