// The ephemeris command's options and the epochs they walk: bytes split at
// line feeds into arguments (periods and axes with units, epochs as years,
// Julian dates and calendar dates, right ascension and declination).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzzing::TrapIfBroken(fuzzing::RunEphemerisOptions(input));
  return 0;
}
