// The streaming line reader: bytes as a text read in reads of 1 to 16
// bytes with a longest line of 1 to 64 (the first two bytes), so that every
// line end, CR LF pair and byte-order mark falls across a read somewhere.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzzing::TrapIfBroken(fuzzing::RunLineReader(input));
  return 0;
}
