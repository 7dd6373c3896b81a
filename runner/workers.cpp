/*
 * Decides how many worker threads to run and supplies the threads themselves. The default count
 * starts from the CPUs the scheduler allows and is lowered to the cgroup's CPU quota, found by
 * locating the process's cgroup under /proc and reading the limit at each level up to the mount's
 * top. Quota files that are absent or unreadable count as no limit, so detection falls back to the
 * CPU count instead of failing. WorkerThread is independent of this and wraps a POSIX thread with
 * a fixed stack size.
 */
#include "runner/workers.h"

#include <sched.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace orlimar {

namespace {

// Words apart by white space.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// The whole text must be one number that fits: "12x", " 12", "max" and an empty text all give
// nothing.
std::optional<std::int64_t> Integer(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A file that cannot be opened or has no content gives nothing, whereas a blank first line gives
// an empty string.
std::optional<std::string> FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return std::nullopt;
    }
    return line;
}

// Whether `word` is one of the comma-separated items of `list`.
bool HasItem(const std::string& list, std::string_view word) {
    // Whole items are compared, so "cpu" is found in "cpu,cpuacct" but not in "cpuset".
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, ',');) {
        if (item == word) {
            return true;
        }
    }
    return false;
}

// Where this process's cgroup of one hierarchy is mounted: the folder of its own cgroup and the
// mount's top, between which every level's limit applies. Inside a container the mount's top is
// often the process's own cgroup.
struct CgroupFolders {
    std::string own;
    std::string top;
};

// Works in two stages: /proc/self/cgroup gives the cgroup's path within its hierarchy, then
// /proc/self/mountinfo tells where that hierarchy is mounted. The first matching mount wins.
std::optional<CgroupFolders> FindCgroup(bool version2) {
    std::string path;
    {
        std::ifstream in("/proc/self/cgroup");
        for (std::string line; std::getline(in, line);) {
            // A line reads id:controllers:path. Version 2 is the line with id 0 and no
            // controllers, as in "0::/app"; version 1 is the one listing cpu, as in
            // "4:cpu,cpuacct:/app". Only the first two colons separate, so a path may contain
            // more.
            const std::size_t first = line.find(':');
            const std::size_t second = line.find(':', first + 1);
            if (first == std::string::npos || second == std::string::npos) {
                continue;
            }
            const std::string controllers = line.substr(first + 1, second - first - 1);
            if (version2 ? (line.compare(0, first, "0") == 0 && controllers.empty())
                         : HasItem(controllers, "cpu")) {
                path = line.substr(second + 1);
                break;
            }
        }
    }
    if (path.empty()) {
        return std::nullopt;
    }
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        // A varying number of optional fields precedes this separator, so the file system type and
        // its options can only be counted from here.
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos) {
            continue;
        }
        const std::vector<std::string> before = Words(line.substr(0, dash));
        const std::vector<std::string> after = Words(line.substr(dash + 3));
        if (before.size() < 5 || after.size() < 3) {
            continue;
        }
        const bool wanted =
            version2 ? after[0] == "cgroup2" : after[0] == "cgroup" && HasItem(after[2], "cpu");
        if (!wanted) {
            continue;
        }
        // The mount may show just a subtree, whose root must be cut from the path. With root
        // "/box" the path "/box/a" becomes "/a" and "/box" becomes empty. The test for a slash
        // keeps "/boxes" from matching; a path outside the root leaves `relative` empty, so the
        // mount's top is used.
        const std::string& root = before[3];
        const std::string& mountPoint = before[4];
        std::string relative;
        if (root == "/") {
            relative = path;
        } else if (path.compare(0, root.size(), root) == 0 &&
                   (path.size() == root.size() || path[root.size()] == '/')) {
            relative = path.substr(root.size());
        }
        // Keeps a lone slash from making `own` differ from `top` when they are the same folder.
        if (relative == "/") {
            relative.clear();
        }
        return CgroupFolders{mountPoint + relative, mountPoint};
    }
    return std::nullopt;
}

// The smallest quota of the cgroup and of every cgroup above it up to the mount's top.
template <class ReadQuota>
std::optional<double> SmallestQuota(const CgroupFolders& folders, ReadQuota read) {
    std::optional<double> smallest;
    // From own "/sys/fs/cgroup/a/b" with top "/sys/fs/cgroup" this reads b, then a, then the top,
    // and stops there because the folder is no longer than the top. Levels without a quota are
    // passed over.
    for (std::string folder = folders.own;;) {
        const std::optional<double> quota = read(folder);
        if (quota && (!smallest || *quota < *smallest)) {
            smallest = quota;
        }
        const std::size_t slash = folder.rfind('/');
        if (folder.size() <= folders.top.size() || slash == std::string::npos ||
            slash < folders.top.size()) {
            return smallest;
        }
        folder.erase(slash);
    }
}

// A hybrid host mounts both versions, the CPU controller in either: the smaller quota found counts.
std::optional<double> CgroupQuota() {
    std::optional<double> quota;
    const auto keep = [&](std::optional<double> found) {
        if (found && (!quota || *found < *quota)) {
            quota = found;
        }
    };
    if (const std::optional<CgroupFolders> folders = FindCgroup(true)) {
        keep(SmallestQuota(*folders, [](const std::string& folder) -> std::optional<double> {
            const std::optional<std::string> text = FirstLine(folder + "/cpu.max");
            return text ? QuotaFromCpuMax(*text) : std::nullopt;
        }));
    }
    if (const std::optional<CgroupFolders> folders = FindCgroup(false)) {
        keep(SmallestQuota(*folders, [](const std::string& folder) -> std::optional<double> {
            const std::optional<std::string> cfsQuota = FirstLine(folder + "/cpu.cfs_quota_us");
            const std::optional<std::string> period = FirstLine(folder + "/cpu.cfs_period_us");
            if (!cfsQuota || !period) {
                return std::nullopt;
            }
            const std::optional<std::int64_t> q = Integer(*cfsQuota);
            const std::optional<std::int64_t> p = Integer(*period);
            return q && p ? QuotaFromCfs(*q, *p) : std::nullopt;
        }));
    }
    return quota;
}

}  // namespace

// The kernel answers EINVAL when the mask is smaller than its own, so only that error leads to
// another try with twice the size. A failed allocation, another error or an empty mask ends the
// loop and leaves the count to the standard library.
unsigned AllowedCpus() {
    // A mask of 1024 CPUs is glibc's default; larger machines need a larger set.
    for (std::size_t cpus = CPU_SETSIZE; cpus <= (std::size_t{1} << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) {
            break;
        }
        const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
        if (sched_getaffinity(0, bytes, set) == 0) {
            const int count = CPU_COUNT_S(bytes, set);
            CPU_FREE(set);
            if (count > 0) {
                return static_cast<unsigned>(count);
            }
            break;
        }
        CPU_FREE(set);
        if (errno != EINVAL) {
            break;
        }
    }
    // hardware_concurrency may return 0 when it cannot tell.
    return std::max(1u, std::thread::hardware_concurrency());
}

// The text is "quota period" in microseconds: "150000 100000" gives 1.5 CPUs, "50000" gives 0.5,
// and "max 100000" gives no limit. A period that is present but not a number gives no quota
// either, not the default period.
std::optional<double> QuotaFromCpuMax(std::string_view cpuMax) {
    const std::vector<std::string> words = Words(std::string(cpuMax));
    if (words.empty() || words[0] == "max") {
        return std::nullopt;
    }
    const std::optional<std::int64_t> quota = Integer(words[0]);
    // The period defaults to 100 ms when the file gives only the quota.
    const std::optional<std::int64_t> period =
        words.size() > 1 ? Integer(words[1]) : std::optional<std::int64_t>(100000);
    return quota && period ? QuotaFromCfs(*quota, *period) : std::nullopt;
}

std::optional<double> QuotaFromCfs(std::int64_t quotaMicroseconds,
                                   std::int64_t periodMicroseconds) {
    // Version 1 writes -1 for an unlimited quota; the test on the period also rules out a division
    // by zero.
    if (quotaMicroseconds <= 0 || periodMicroseconds <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(quotaMicroseconds) / static_cast<double>(periodMicroseconds);
}

// A fractional quota is rounded up: 8 CPUs with a quota of 2.5 give 3 jobs, and 4 CPUs with a
// quota of 6 stay at 4. The quota is converted only when below the CPU count, so a huge one cannot
// overflow the unsigned. The result is at least 1, even for 0 CPUs.
unsigned JobsWithin(unsigned cpus, std::optional<double> quota) {
    unsigned jobs = std::max(1u, cpus);
    if (quota && *quota < jobs) {
        jobs = static_cast<unsigned>(std::ceil(*quota));
    }
    return std::max(1u, jobs);
}

unsigned DefaultJobs() {
    return JobsWithin(AllowedCpus(), CgroupQuota());
}

std::uint64_t WorkerThreadBytes() {
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // The page on top of the stack equals the default guard size of a POSIX thread. sysconf
    // returns -1 on failure, which then adds nothing.
    return WorkerStackBytes + static_cast<std::uint64_t>(std::max(pageSize, 0L));
}

// The body lives on the heap because the new thread keeps its address, which must stay valid when
// the WorkerThread is moved. Nothing here catches what the body throws, so it has to handle its
// own exceptions.
WorkerThread::WorkerThread(std::function<void()> body)
    : body_(std::make_unique<std::function<void()>>(std::move(body))) {
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error == 0) {
        error = pthread_attr_setstacksize(&attributes, WorkerStackBytes);
        if (error == 0) {
            error = pthread_create(
                &thread_, &attributes,
                [](void* work) -> void* {
                    (*static_cast<std::function<void()>*>(work))();
                    return nullptr;
                },
                body_.get());
        }
        pthread_attr_destroy(&attributes);
    }
    // The pthread functions return their error instead of setting errno. After this throw no
    // destructor runs, so there is no thread to join.
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_create");
    }
    joinable_ = true;
}

// Taking joinable_ away from the source leaves exactly one object to join the thread.
WorkerThread::WorkerThread(WorkerThread&& other) noexcept
    : body_(std::move(other.body_)),
      thread_(other.thread_),
      joinable_(std::exchange(other.joinable_, false)) {}

// Blocks until the body returns, so whatever makes the body end must happen before. The body is
// freed only after the join, as members are destroyed after this block.
WorkerThread::~WorkerThread() {
    Join();
}

// A second call does nothing, since joining a POSIX thread twice is undefined.
void WorkerThread::Join() {
    if (joinable_) {
        pthread_join(thread_, nullptr);
        joinable_ = false;
    }
}

void ShareOneMallocArena() {
#if defined(__GLIBC__)
    // Threads otherwise get malloc arenas of their own; a single one saves memory at the price of
    // contention. Arenas that already exist stay, so this belongs before the first thread starts.
    mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace orlimar
