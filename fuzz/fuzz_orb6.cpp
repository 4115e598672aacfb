// The Sixth Orbit Catalog reader: bytes as a catalogue file (either
// layout, headers or none, units, flags, errors, stray characters, line
// ends), and the choice of a star among the orbits it keeps.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzzing::TrapIfBroken(fuzzing::RunOrb6Text(input));
  return 0;
}
