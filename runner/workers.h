#pragma once
// How many workers a sweep, scan or check uses when nobody says: as many as the CPUs this process
// may actually use. That is the CPUs of its affinity mask (taskset, a Slurm allocation, a
// container's cpuset), cut down to a CPU quota of its cgroup where one is set (a container given
// two CPUs' worth of time on a larger host). The processor count of the machine would oversubscribe
// both.

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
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

// The stack each worker thread gets. The model keeps its state in small fixed arrays and recurses
// nowhere, so a worker needs a small fraction of this; the C library's default (8 MB, from the
// stack limit) would make a thousand workers take 8 GB of address space.
inline constexpr std::size_t WorkerStackBytes = std::size_t{1} << 20;

// The address space one worker takes beyond what its rows need: its stack and the guard page below
// it. Per-thread malloc arenas are not counted: the front ends call ShareOneMallocArena.
std::uint64_t WorkerThreadBytes();

// The operating system would not start another worker (no room for its stack, a limit on threads).
// Raised before any row is made; the command line says so with exit status 2, Python raises
// MemoryError.
class WorkersUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A thread with a WorkerStackBytes stack that runs `body` once (which must catch what it
// throws); joined by Join() or on destruction. Starting throws std::system_error when the thread
// cannot be made.
class WorkerThread {
  public:
    explicit WorkerThread(std::function<void()> body);
    WorkerThread(WorkerThread&& other) noexcept;
    WorkerThread& operator=(WorkerThread&&) = delete;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread();

    void Join();

  private:
    std::unique_ptr<std::function<void()>> body_;
    pthread_t thread_{};
    bool joinable_ = false;
};

// Makes every thread of the process allocate from the one main malloc arena. glibc otherwise
// gives threads arenas of their own, each reserving 64 MB of address space, so that under an
// address-space limit a few busy workers leave no room for the next one's stack; the workers
// allocate little (their rows), so sharing costs them nothing measurable. Process-wide: called
// once by each front end as it starts, never by the library. Does nothing where the C library has
// no such setting.
void ShareOneMallocArena();

}  // namespace orlimar
