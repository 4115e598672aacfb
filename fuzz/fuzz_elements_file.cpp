// The elements-file reader: bytes as the text of a CSV list of orbits (the
// header's names and separator, quoting, line ends, units and epochs in the
// fields).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzzing::TrapIfBroken(fuzzing::RunElementsText(input));
  return 0;
}
