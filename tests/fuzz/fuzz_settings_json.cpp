// Fuzzes the readers of sidecars and of the settings they record: the JSON itself, then every
// description read back from it (a run's, a sweep's, a scan's, a census's, a shard, a design's
// recipe), at the top and at each member, as verify, merge, map and resume read them.
#include <cstdint>
#include <string>

#include "files/settings_json.h"
#include "store/json.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void ReadDescriptions(const orlimar::Json& description) {
    using fuzzing::Refusable;
    Refusable([&] { orlimar::RunFromDescription(description, "fuzz"); });
    Refusable([&] { orlimar::SweepFromDescription(description, "fuzz"); });
    Refusable([&] { orlimar::ScanFromDescription(description, "fuzz"); });
    Refusable([&] { orlimar::BasinsFromDescription(description, "fuzz"); });
    Refusable([&] { orlimar::ShardFromDescription(description, "fuzz"); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::Refusable([&] {
        const orlimar::Json record =
            orlimar::ParseJsonLimited(std::string(fuzzing::Text(data, size)), "fuzz");
        ReadDescriptions(record);
        if (record.is_object()) {
            for (const auto& [key, value] : record.items()) {
                ReadDescriptions(value);
            }
        }
    });
    return 0;
}
