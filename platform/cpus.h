// How many CPUs this process may run on, for sizing pools of worker threads.
#pragma once

// The CPUs of the process's affinity mask (taskset, cgroup cpusets), which
// may be fewer than the machine has; the machine's count when the mask
// cannot be read. At least 1.
unsigned UsableCpuCount();
