// Fuzzes the two small input files a user writes by hand: a start's 24 shares (--init) and a
// design (sweep --design); the first byte picks which. Accepted shares must be 24 finite numbers.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "files/design_file.h"
#include "files/shares_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string text(fuzzing::Text(data + 1, size - 1));
    if (data[0] % 2 == 0) {
        fuzzing::Refusable([&] {
            const orlimar::Shares shares = orlimar::ParseShares("fuzz", text);
            for (const double share : shares) {
                if (!std::isfinite(share)) {
                    std::abort();
                }
            }
        });
    } else {
        fuzzing::Refusable([&] {
            std::istringstream in(text);
            orlimar::ParseDesign("fuzz", in);
        });
    }
    return 0;
}
