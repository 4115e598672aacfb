// The whole program in-process on keystrokes, as typed at a terminal: the
// line editor with echo through the fourteen questions, then the frame, the
// stepping (where any key stops it) and the final line, in the sky view.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzzing::TrapIfBroken(fuzzing::RunWholeProgram(input, PlotView::kSky, /*terminal=*/true));
  return 0;
}
