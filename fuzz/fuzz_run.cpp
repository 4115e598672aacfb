// The whole program in-process on piped answers with the headless display:
// the fourteen questions, the frame, the stepping and the final line read.
// Runs must end with a documented code whatever the elements.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzzing::TrapIfBroken(fuzzing::RunWholeProgram(input));
  return 0;
}
