#pragma once
// A fresh folder for the running test, removed after it. Named by the test and the process, so
// that the tests of one fixture (ctest runs them side by side) and other build trees can run at
// the same time.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace orlimar {

// The names in `folder`, sorted.
inline std::vector<std::string> SortedNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class TestFolder {
  public:
    explicit TestFolder(const std::string& prefix)
        : path_(::testing::TempDir() + prefix +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                std::to_string(::getpid())) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::vector<std::string> Names() const { return SortedNames(path_); }

  private:
    std::string path_;
};

}  // namespace orlimar
