// The catalog command's options and star ids over a catalogue of the
// fuzzer's, through RunCatalogListing (fuzz/harness_commands.h, which says
// how the bytes are read and what must hold).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/harness_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::TrapIfBroken(fuzzing::RunCatalogListing(std::string_view(reinterpret_cast<const char*>(data), size)));
  return 0;
}
