// A sequence of text records kept in order and read back once: in memory up
// to a limit, beyond it in an unnamed temporary file, so that a list as
// long as its input (the orbits of one pair, when a file repeats a pair
// without end) costs bounded memory.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

class RecordSpool {
 public:
  // `memory_limit`: bytes of records held in memory before the rest goes to
  // the temporary file.
  explicit RecordSpool(size_t memory_limit = size_t{1} << 20);
  ~RecordSpool();
  RecordSpool(const RecordSpool&) = delete;
  RecordSpool& operator=(const RecordSpool&) = delete;

  // Adds one record (any bytes). False, with error() set, when the
  // temporary file cannot be made or written; the spool keeps no more then.
  bool Add(const std::string& record);
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // Calls each(index, record) for every record in the order added, then
  // empties the spool for the next sequence. False (error() set) when the
  // temporary file could not be read back.
  bool Replay(const std::function<void(size_t, const std::string&)>& each);

  int error() const { return error_; }  // errno of the first failure, 0 if none

 private:
  void Clear();

  size_t memory_limit_;
  std::string memory_;  // records, each a 64-bit length then its bytes
  std::FILE* spill_ = nullptr;
  size_t count_ = 0;
  int error_ = 0;
};
