/*
 * Counts the CPUs in the calling thread's affinity mask, falling back to the hardware count, then
 * to 1.
 */
#include "platform/cpus.h"

#include <sched.h>

#include <thread>

unsigned UsableCpuCount() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // Fails with EINVAL where the kernel's mask is larger than the fixed-size cpu_set_t; the
  // fallback below then answers.
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<unsigned>(count);
  }
  unsigned machine = std::thread::hardware_concurrency();  // 0 when unknown
  return machine > 0 ? machine : 1;
}
