// Fuzzes resuming from a partial file: FILE.partial.json (the checkpoint) and FILE.partial, split
// in the input at a line "@@@@", continued as a sweep of a fixed identity would continue them. A
// checkpoint naming its rows' SHA-256 as "FUZZ" gets the real one of the rows it covers, so that
// the rows themselves are checked and not only refused for a changed checksum.
#include <cstdint>
#include <string>

#include "store/json.h"
#include "store/partial_csv.h"
#include "store/sha256.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzing::Scratch scratch;
    std::string_view rows;
    std::string identity(fuzzing::Split(fuzzing::Text(data, size), "\n@@@@\n", rows));
    if (const std::size_t at = identity.find("\"FUZZ\""); at != std::string::npos) {
        identity.replace(at, 6, "\"" + orlimar::Sha256Hex(rows) + "\"");
    }
    const auto folder = scratch.Fresh();
    const std::string path = (folder / "sweep.csv").string();
    fuzzing::WriteFile(orlimar::PartialCsv::PartialPath(path), rows);
    fuzzing::WriteFile(orlimar::PartialCsv::IdentityPath(path), identity);
    const orlimar::Json work = {{"sweep", {{"steps", 100}}}};
    fuzzing::Refusable([&] {
        orlimar::PartialCsv partial(
            path, "sweep", work, "k1,p0", 8, true,
            [](std::uint64_t, std::string_view line) -> std::string {
                return line.find(',') == std::string_view::npos ? "not a row" : "";
            });
        partial.Stream() << "0.5,1\n";
        partial.Stream().flush();
        partial.Finish();
    });
    return 0;
}
