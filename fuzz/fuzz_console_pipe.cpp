// The console's line input and number reads on piped input: every byte
// string must end in a value or a documented exit, never in a crash or a
// hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::RunConsoleReads(std::string_view(reinterpret_cast<const char*>(data), size),
                           /*terminal=*/false);
  return 0;
}
