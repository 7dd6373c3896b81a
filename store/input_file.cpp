#include "store/input_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace orlimar {

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a file";
}

}  // namespace

std::string OpenRegularFile(const std::string& path, std::ifstream& in, std::uint64_t* size) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::strerror(errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(fd);
        return reason;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::string("it is ") + KindOf(info.st_mode) + ", not a regular file";
    }
    // The stream opens the file just checked through its descriptor, so that a name changed in
    // between cannot slip another file in.
    in.open("/proc/self/fd/" + std::to_string(fd), std::ios::binary);
    const int openError = errno;
    ::close(fd);
    if (!in) {
        return std::strerror(openError);
    }
    if (size != nullptr) {
        *size = static_cast<std::uint64_t>(info.st_size);
    }
    return "";
}

std::string ReadWatchingStops(int fd, std::size_t limit, const std::atomic<bool>& stop,
                              int& error) {
    std::string bytes;
    error = 0;
    char buffer[4096];
    for (;;) {
        if (stop.load()) {
            throw InputStopped();
        }
        // A FIFO that never had a writer reports nothing here (its end is seen only after a
        // writer came and went), so the wait goes on until one comes or a stop is asked for.
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 100);
        if (polled < 0 && errno != EINTR) {
            error = errno;
            return bytes;
        }
        if (polled <= 0) {
            continue;
        }
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) {
            return bytes;
        }
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                continue;
            }
            error = errno;
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > limit) {
            return bytes;
        }
    }
}

std::string ReadWatchingStops(const std::string& path, std::size_t limit,
                              const std::atomic<bool>& stop, int& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        return "";
    }
    const std::unique_ptr<const int, void (*)(const int*)> closer(
        &fd, [](const int* open) { ::close(*open); });
    return ReadWatchingStops(fd, limit, stop, error);
}

}  // namespace orlimar
