// The console's line editor and number reads on keystrokes (a terminal, with
// echo): Backspace, Esc, escape sequences, Ctrl-C and overlong lines included.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::RunConsoleReads(std::string_view(reinterpret_cast<const char*>(data), size),
                           /*terminal=*/true);
  return 0;
}
