// Fuzzes what orlimar-sim reads from its command line, its --init files and its design files:
// initial shares, sweep grids, seed ranges, shards, plain numbers, ranges and designs. Every text
// must either parse into a value that keeps the documented promises or be refused with a usage
// error; anything else is a defect.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "cli/cli_grammar.h"
#include "files/design_file.h"
#include "files/shares_file.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckGrid(const std::string& text) {
    const std::vector<double> values = orlimar::cli::ParseGrid("--k1", text);
    Require(!values.empty() && values.size() <= orlimar::MaxAxisValues);
    for (double v : values) {
        Require(std::isfinite(v));
    }
}

void CheckDesign(const std::string& text) {
    std::istringstream stream(text);
    const orlimar::Design design = orlimar::ParseDesign("--design d.csv", stream);
    auto columns = design.parameters;
    std::sort(columns.begin(), columns.end());
    Require(!columns.empty() && columns.back() < 5 &&
            std::adjacent_find(columns.begin(), columns.end()) == columns.end());
    Require(design.Points() >= 1 && design.values.size() == design.Points() * columns.size());
    for (double v : design.values) {
        Require(std::isfinite(v));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        switch (data[0] % 7) {
            case 0: {
                // Negative shares are taken: a run may start where another ended.
                const auto shares = orlimar::ParseShares("init.txt", text);
                for (double share : shares) {
                    Require(std::isfinite(share));
                }
                break;
            }
            case 1:
                CheckGrid(text);
                break;
            case 2: {
                const auto seeds = orlimar::cli::ParseSeedRange("--seeds", text);
                Require(seeds.first <= seeds.last);
                break;
            }
            case 3: {
                const auto shard = orlimar::cli::ParseShard("--shard", text);
                Require(shard.index >= 1 && shard.index <= shard.count);
                break;
            }
            case 4:
                Require(std::isfinite(orlimar::ParseReal("--alpha", text)));
                break;
            case 5:
                CheckDesign(text);
                break;
            case 6: {
                const auto [low, high] = orlimar::cli::ParseRange("--k1", text);
                Require(low < high && std::isfinite(high - low));
                break;
            }
        }
    } catch (const orlimar::UsageError& error) {
        const std::string message = error.what();
        Require(!message.empty() && message.find('\n') == std::string::npos);
    }
    return 0;
}
