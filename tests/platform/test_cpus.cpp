// UsableCpuCount follows the CPUs the process is allowed, not the machine's.
#include <gtest/gtest.h>
#include <sched.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

// The first `n` CPUs this test may use, as taskset's list ("0,2,5"); empty
// when it may use fewer.
std::string FirstAllowedCpus(int n) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return "";
  std::string list;
  for (int cpu = 0; cpu < CPU_SETSIZE && n > 0; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    list += (list.empty() ? "" : ",") + std::to_string(cpu);
    --n;
  }
  return n == 0 ? list : "";
}

TEST(UsableCpuCount, IsTheNumberOfCpusTasksetAllows) {
  if (!ProgramInstalled("taskset")) GTEST_SKIP() << "taskset (util-linux) is not installed";
  for (int n : {1, 2, 3}) {
    std::string cpus = FirstAllowedCpus(n);
    if (cpus.empty()) continue;  // a machine (or mask) with fewer CPUs
    CommandResult probe = Shell("taskset -c " + cpus + " " + ORBITPLOT_PROBE_CPUS);
    EXPECT_EQ(probe.status, 0) << cpus;
    EXPECT_EQ(probe.out, std::to_string(n) + "\n") << "taskset -c " << cpus;
  }
}

}  // namespace
