// The console's line input and number reads on piped input: every byte
// string must end in a value or a documented exit, never in a crash or a
// hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzzing::TrapIfBroken(fuzzing::RunConsoleReads(input, /*terminal=*/false));
  return 0;
}
