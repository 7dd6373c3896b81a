// Fuzzes what orlimar-sim reads from its command line and its --init files: initial shares,
// sweep grids, seed ranges, shards and plain numbers. Every text must either parse into a value
// that keeps the documented promises or be refused with a usage error; anything else is a defect.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli_grammar.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckGrid(const std::string& text) {
    const std::vector<double> values = orlimar::cli::ParseGrid("--k1", text);
    Require(!values.empty() && values.size() <= orlimar::cli::MaxAxisValues);
    for (double v : values) {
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
        switch (data[0] % 5) {
            case 0: {
                const auto shares = orlimar::cli::ParseShares("init.txt", text);
                for (double share : shares) {
                    Require(std::isfinite(share) && share >= 0.0);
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
                Require(std::isfinite(orlimar::cli::ParseReal("--alpha", text)));
                break;
        }
    } catch (const orlimar::cli::UsageError& error) {
        const std::string message = error.what();
        Require(!message.empty() && message.find('\n') == std::string::npos);
    }
    return 0;
}
