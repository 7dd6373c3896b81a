/*
 * Mounts a size-limited tmpfs on a folder named by test and process, and takes it down again. The
 * constructor clears and creates the folder before it tries the mount; a failed mount leaves an
 * ordinary folder without the size limit.
 */
#include "tests/support/small_disk.h"

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace orlimar::testing {

SmallDisk::SmallDisk(const std::string& name, std::size_t kib)
    : path_((std::filesystem::temp_directory_path() /
             ("small_disk_" + name + "_" + std::to_string(::getpid())))
                .string()) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    const std::string options = "size=" + std::to_string(kib) + "k,mode=1777";
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
    // The mount has to go first, since a folder cannot be removed while something is mounted on
    // it.
    if (mounted_) {
        ::umount2(path_.c_str(), MNT_DETACH);
    }
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void SmallDisk::Fill(std::size_t bytes) const {
    // A fill larger than the free space does not throw; the stream only records the failed write.
    std::ofstream(File("fill"), std::ios::binary | std::ios::trunc) << std::string(bytes, '\0');
}

std::vector<std::string> SmallDisk::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        if (entry.path().filename() != "fill") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace orlimar::testing
