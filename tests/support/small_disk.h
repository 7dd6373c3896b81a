#pragma once
// A tiny tmpfs for tests of full disks: a folder of a few KiB where writes fail with "No space left
// on device" as on a real full disk, including a write that the kernel takes only in part.
//
// Mounting needs root, as CI runs; elsewhere Mounted() is false and the test should skip. The
// destructor unmounts and removes the folder. Each test names its own disk, so that tests running
// side by side never share one.

#include <cstddef>
#include <string>
#include <vector>

namespace orlimar::testing {

class SmallDisk {
  public:
    explicit SmallDisk(const std::string& name, std::size_t kib = 64);
    ~SmallDisk();

    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    // Takes up `bytes` of the disk with a file named "fill" (replacing an earlier fill).
    void Fill(std::size_t bytes) const;

    // The names in the disk other than "fill", sorted.
    std::vector<std::string> Names() const;

  private:
    std::string path_;
    bool mounted_ = false;
};

}  // namespace orlimar::testing
