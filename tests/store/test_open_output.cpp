// Whether two names are one file: what keeps an output from overwriting one of its own inputs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "store/open_output.h"

namespace orlimar {
namespace {

TEST(SameFile, OneFileByAnyNameAndTwoFilesNever) {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("orlimar-same-file-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "a.csv") << "a";
    std::ofstream(folder / "b.csv") << "b";
    fs::create_symlink("a.csv", folder / "link.csv");
    fs::create_symlink("../link.csv", folder / "sub" / "chain.csv");  // a link to a link
    fs::create_hard_link(folder / "a.csv", folder / "hard.csv");
    fs::create_symlink("new.csv", folder / "dangling.csv");
    const std::string f = folder.string() + "/";

    const struct {
        std::string a;
        std::string b;
        bool same;
    } cases[] = {
        {f + "a.csv", f + "a.csv", true},
        {f + "a.csv", f + "sub/../a.csv", true},
        {f + "link.csv", f + "a.csv", true},
        {f + "sub/chain.csv", f + "a.csv", true},
        {f + "hard.csv", f + "a.csv", true},
        {f + "a.csv", f + "b.csv", false},
        {f + "link.csv", f + "b.csv", false},
        // Not there yet: the same when the names lead to one place.
        {f + "dangling.csv", f + "new.csv", true},
        {f + "sub/../new.csv", f + "new.csv", true},
        {f + "dangling.csv", f + "other.csv", false},
        {f + "dangling.csv", f + "a.csv", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " and " << c.b;
        EXPECT_EQ(SameFile(c.b, c.a), c.same) << c.b << " and " << c.a;
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace orlimar
