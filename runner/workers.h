#pragma once
// How many workers a sweep, scan or check uses when nobody says: as many as the CPUs this process
// may actually use. That is the CPUs of its affinity mask (taskset, a Slurm allocation, a
// container's cpuset), cut down to a CPU quota of its cgroup where one is set (a container given
// two CPUs' worth of time on a larger host). The processor count of the machine would oversubscribe
// both.

#include <cstdint>
#include <optional>
#include <string_view>

namespace orlimar {

// The number of workers every command and the Python module use when not told: at least 1.
unsigned DefaultJobs();

// The CPUs the calling thread may run on; the machine's count when the mask cannot be read.
unsigned AllowedCpus();

// The CPUs' worth of time a cgroup quota grants, or nothing when no quota is set. `cpuMax` is the
// text of cgroup v2's cpu.max ("max 100000" or "200000 100000"); cgroup v1 gives the quota and the
// period in microseconds from cpu.cfs_quota_us and cpu.cfs_period_us, a quota of -1 meaning none.
std::optional<double> QuotaFromCpuMax(std::string_view cpuMax);
std::optional<double> QuotaFromCfs(std::int64_t quotaMicroseconds, std::int64_t periodMicroseconds);

// `cpus` limited by `quota`, a fraction of a CPU counting as one: at least 1.
unsigned JobsWithin(unsigned cpus, std::optional<double> quota);

}  // namespace orlimar
