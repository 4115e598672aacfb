// The console's line editor and number reads on keystrokes (a terminal, with
// echo): Backspace, Esc, escape sequences, Ctrl-C and overlong lines included.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzzing::TrapIfBroken(fuzzing::RunConsoleReads(input, /*terminal=*/true));
  return 0;
}
