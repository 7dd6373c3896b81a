#pragma once
// Provenance: FILE.json beside every CSV that orlimar-sim writes to a file.
//
// It says what made the CSV -- program version, the full command line, the settings resolved to
// the exact numbers used, host and times -- and carries the CSV's SHA-256, so that a table can be
// traced to its command and any of its rows re-run bit for bit. Numbers are JSON numbers that
// read back to the same doubles; keys keep the order written here.
//
// A sweep's description (`DescribeSweep`) is also its identity: two CSVs with equal descriptions
// and versions hold the same rows, which is what --resume and merge rely on.

#include <functional>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output_file.h"
#include "run.h"
#include "scan.h"
#include "sha256.h"
#include "sweep.h"

namespace orlimar {

using Json = nlohmann::ordered_json;

// Text from outside -- a command line, a file name -- as sidecars hold it, always valid UTF-8 and
// never losing a byte: well-formed UTF-8 as it is, a backslash as two (\\), and every byte that is
// not part of a well-formed UTF-8 character as the four characters \xHH (HH its value, upper case).
// Undone by reading "\\" as one backslash and "\xHH" as that byte.
std::string JsonText(std::string_view bytes);

// "orlimar-sim" and this build's version.
std::string ProgramVersion();

// The sidecar of a CSV: the same path with ".json" added.
std::string SidecarPath(const std::string& csvPath);

// Whether `path` names a plain file or nothing yet: what gets a sidecar. Standard output ("" or
// "-"), devices, pipes and symbolic links do not.
bool IsPlainFilePath(const std::string& path);

// The current time in UTC as 2026-01-31T12:00:00Z.
std::string UtcNow();

std::string HostName();

// What decides a sweep's rows apart from the shard: the values of each axis (and the SHA-256 of
// their text, to compare grids at a glance), the seeds or starting shares, the steps.
Json DescribeSweep(const SweepSettings& settings);

// The settings a sweep description stands for (jobs left at 1). Throws UsageError naming `source`
// when the description is malformed.
SweepSettings SweepFromDescription(const Json& description, const std::string& source);

// How a design was made (see DesignRecipe): "method", "ranges" ({"k1": [A, B], ...} in column
// order), "n", and the method's "levels" (morris), "skip" and "seed" (sobol, saltelli; a null seed
// is an unscrambled sequence), "seed" (lhs, random, morris) and "second_order" (saltelli).
Json DescribeRecipe(const DesignRecipe& recipe, const std::vector<std::size_t>& parameters);

// The recipe a description stands for, for a design whose columns set `parameters` (its ranges
// must name exactly those). Throws UsageError naming `source` when the description is malformed.
DesignRecipe RecipeFromDescription(const Json& description,
                                   const std::vector<std::size_t>& parameters,
                                   const std::string& source);

// The recipe recorded beside the design file `path` by `orlimar-sim design` (its sidecar, kind
// "design"), or none when there is no sidecar or it describes other bytes than the file's (the
// design was edited since; `warn` is told why). Throws UsageError naming the sidecar when it is
// unreadable or malformed.
std::optional<DesignRecipe> LoadDesignRecipe(const std::string& path, const Design& design,
                                             const std::function<void(const std::string&)>& warn);

Json DescribeShard(const Shard& shard);
Shard ShardFromDescription(const Json& description, const std::string& source);

// What decides a scan's rows: the scanned parameter and its values, the other parameters, the
// seed or starting shares, steps and tail, and for a continued scan its direction and first value.
Json DescribeScan(const ScanSettings& settings);

// What decides a run's rows: parameters, seed or starting shares, steps, cadence, detail.
Json DescribeRun(const RunSettings& settings);
RunSettings RunFromDescription(const Json& description, const std::string& source);

// The common head of every sidecar: program, version, kind ("run", "sweep", "scan"), command line,
// host.
Json SidecarHead(const std::string& kind, const std::vector<std::string>& commandLine);

// The sidecar of a CSV written to a plain file. It is opened with the CSV, before any work, so
// that a name it cannot have (too long once ".json" is added, say) is refused up front; it is
// filled in at the end and put in place with the CSV: a run commits both together; a sweep puts
// the sidecar in place just before its CSV, which a resume can always finish.
class Sidecar {
  public:
    // Nothing to write when `csvPath` is not a plain file (see IsPlainFilePath). Throws UsageError
    // naming --out when the sidecar cannot be written.
    explicit Sidecar(const std::string& csvPath);

    // Refuses up front, like the constructor, what the sidecar would be refused at the end, and
    // leaves nothing behind: for work that may be killed before it ends and resumed.
    static void Check(const std::string& csvPath) { Sidecar(csvPath).Discard(); }

    explicit operator bool() const { return file_ != nullptr; }

    // Adds "finished" and the CSV's row count and SHA-256 to `record` and writes it out. The file
    // still has to be committed, best together with the CSV.
    void Fill(Json record, const FileDigest& csv);

    // Null when there is no sidecar, as CommitTogether expects.
    OutputFile* File() { return file_.get(); }

  private:
    void Discard() {
        if (file_) {
            file_->Discard();
        }
    }

    std::unique_ptr<OutputFile> file_;
};

// The most levels of arrays and objects inside one another that a JSON file the program reads
// may have; a sidecar has five.
inline constexpr int MaxJsonDepth = 64;

// The JSON document `text`, read from `source`. Every JSON file the program reads goes through
// here, so that a damaged or hostile file is bad input, not a crash: throws UsageError naming
// `source` when the text is not JSON (invalid UTF-8 included) or nests arrays and objects more than
// MaxJsonDepth deep.
Json ParseJsonLimited(std::string_view text, const std::string& source);

// The sidecar of `csvPath`; throws UsageError naming it when it is missing or not a sidecar.
Json ReadSidecar(const std::string& csvPath);

// The first of `keys` whose values differ between two records, in a few words ("steps: 100
// there, 200 here", "not the same grid.k1"); objects are compared part by part. "" when none does.
std::string FirstDifference(const Json& there, const Json& here,
                            std::initializer_list<const char*> keys);

// The value at `key` of a sidecar object, or UsageError naming `source` and the key.
const Json& Field(const Json& object, const std::string& key, const std::string& source);

}  // namespace orlimar
