// Fuzzes opening a results file for replay and verify: a CSV and its sidecar, split in the input
// at a line "@@@@". A sidecar naming its CSV's SHA-256 as "FUZZ" gets the CSV's real one, so that
// the rows themselves are read and not only refused for a changed checksum. Every row the file
// opens with is then read back and set up for replay.
#include <atomic>
#include <cstdint>
#include <string>

#include "readback/results_file.h"
#include "store/open_output.h"
#include "store/sha256.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::Scratch scratch;
    std::string_view csv;
    std::string sidecar(fuzzing::Split(fuzzing::Text(data, size), "\n@@@@\n", csv));
    if (const std::size_t at = sidecar.find("\"FUZZ\""); at != std::string::npos) {
        sidecar.replace(at, 6, "\"" + orlimar::Sha256Hex(csv) + "\"");
    }
    const auto folder = scratch.Fresh();
    const std::string path = (folder / "results.csv").string();
    fuzzing::WriteFile(path, csv);
    fuzzing::WriteFile(orlimar::SidecarPath(path), sidecar);
    const std::atomic<bool> stop{false};
    fuzzing::Refusable([&] {
        const orlimar::ResultsFile file(path, stop);
        for (std::uint64_t row = 1; row <= file.Rows() && row <= 16; ++row) {
            fuzzing::Refusable([&] { file.Cells(row); });
            fuzzing::Refusable([&] { file.Replay(row); });
        }
    });
    return 0;
}
