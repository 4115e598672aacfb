// The observations reader: bytes as the text of an observations file (a
// header or plain columns, separators, quoting, line ends, epochs and units
// in the fields, the star chosen), and the residual of each row taken.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzzing::TrapIfBroken(fuzzing::RunObservationsText(input));
  return 0;
}
