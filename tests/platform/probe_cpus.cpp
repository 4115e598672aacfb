// Prints UsableCpuCount(), for test_cpus to run under taskset.
#include <cstdio>

#include "platform/cpus.h"

int main() {
  std::printf("%u\n", UsableCpuCount());
  return 0;
}
