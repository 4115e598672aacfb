#include "platform/record_spool.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

void AppendRecord(std::string& out, const std::string& record) {
  const uint64_t length = record.size();
  out.append(reinterpret_cast<const char*>(&length), sizeof length);
  out += record;
}

// Calls `each` for the whole records at the start of `bytes`; returns the
// bytes they take (a record cut at the end is left).
size_t EachWhole(const std::string& bytes, size_t& index,
                 const std::function<void(size_t, const std::string&)>& each) {
  size_t at = 0;
  std::string record;
  for (uint64_t length; bytes.size() - at >= sizeof length; at += sizeof length + length) {
    std::memcpy(&length, bytes.data() + at, sizeof length);
    if (bytes.size() - at - sizeof length < length) break;
    record.assign(bytes, at + sizeof length, length);
    each(index++, record);
  }
  return at;
}

}  // namespace

RecordSpool::RecordSpool(size_t memory_limit) : memory_limit_(memory_limit) {}

RecordSpool::~RecordSpool() { Clear(); }

void RecordSpool::Clear() {
  memory_.clear();
  if (spill_ != nullptr) std::fclose(spill_);
  spill_ = nullptr;
  count_ = 0;
}

bool RecordSpool::Add(const std::string& record) {
  if (error_ != 0) return false;
  if (spill_ == nullptr && memory_.size() + record.size() + sizeof(uint64_t) > memory_limit_) {
    // tmpfile: a file with no name, gone with the process however it ends.
    spill_ = std::tmpfile();
    if (spill_ == nullptr) {
      error_ = errno != 0 ? errno : EIO;
      return false;
    }
  }
  if (spill_ == nullptr) {
    AppendRecord(memory_, record);
  } else {
    std::string bytes;
    AppendRecord(bytes, record);
    if (std::fwrite(bytes.data(), 1, bytes.size(), spill_) != bytes.size()) {
      error_ = errno != 0 ? errno : EIO;
      return false;
    }
  }
  ++count_;
  return true;
}

bool RecordSpool::Replay(const std::function<void(size_t, const std::string&)>& each) {
  size_t index = 0;
  bool whole = error_ == 0;
  if (whole) EachWhole(memory_, index, each);
  if (whole && spill_ != nullptr) {
    // A block at a time; a record cut at the end of one is finished by the next.
    whole = std::fflush(spill_) == 0 && std::fseek(spill_, 0, SEEK_SET) == 0;
    std::string pending;
    char block[65536];
    for (size_t n; whole && (n = std::fread(block, 1, sizeof block, spill_)) > 0;) {
      pending.append(block, n);
      pending.erase(0, EachWhole(pending, index, each));
    }
    whole = whole && !std::ferror(spill_) && pending.empty();
    if (!whole && error_ == 0) error_ = errno != 0 ? errno : EIO;
  }
  Clear();
  return whole;
}
