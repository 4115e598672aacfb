// The fit's measurements into the refinement and the global search, through
// RunFitMeasurements (fuzz/harness_commands.h, which says how the bytes are
// read and what must hold).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/harness_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::TrapIfBroken(fuzzing::RunFitMeasurements(std::string_view(reinterpret_cast<const char*>(data), size)));
  return 0;
}
