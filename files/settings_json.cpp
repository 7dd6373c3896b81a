/*
 * Turns the settings of runs, sweeps, scans, basins, designs and shards into JSON descriptions and
 * back again. Each Describe function and its reader share a set of keys, so a key renamed or added
 * on one side has to be matched on the other. The readers take nothing in a record for granted:
 * small field helpers check presence, type and range, and report through Malformed(), which throws
 * a UsageError that starts with the record's name. Keys that are written only in some cases are
 * looked for with contains(), and a missing one stands for a default or for the other alternative.
 * LoadDesignRecipe() also ties a design's record to the bytes of the design file beside it.
 */
#include "files/settings_json.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "files/csv_format.h"
#include "files/design_file.h"
#include "files/sidecar.h"
#include "model/model_params.h"
#include "model/number_text.h"
#include "runner/argument_rules.h"
#include "store/input_text.h"
#include "store/open_output.h"
#include "store/output_file.h"
#include "store/sha256.h"

namespace orlimar {

namespace {

[[noreturn]] void Malformed(const std::string& source, const std::string& what) {
    throw UsageError(source + ": " + what);
}

// Whole numbers pass too and are converted, so a value written as 1 reads the same as 1.0.
double RealField(const Json& object, const std::string& key, const std::string& source) {
    const Json& value = Field(object, key, source);
    if (!value.is_number()) {
        Malformed(source, "'" + key + "' is not a number");
    }
    return value.get<double>();
}

std::uint64_t UnsignedField(const Json& object, const std::string& key, const std::string& source) {
    const Json& value = Field(object, key, source);
    // This tests how the number is stored, not just its value: the JSON parser stores 5 as
    // unsigned, while 5.0 and -5 are refused. A signed integer put straight into a Json object is
    // refused as well, even when positive, so descriptions are to be read from parsed text.
    if (!value.is_number_unsigned()) {
        Malformed(source, "'" + key + "' is not a whole number >= 0");
    }
    return value.get<std::uint64_t>();
}

std::int64_t StepsField(const Json& object, const std::string& key, const std::string& source) {
    const std::uint64_t value = UnsignedField(object, key, source);
    // The limit is tested while the value is still unsigned, so that the cast below cannot turn a
    // huge number into a negative one.
    if (value > static_cast<std::uint64_t>(MaxSteps)) {
        Malformed(source, "'" + key + "' is too large");
    }
    return static_cast<std::int64_t>(value);
}

// The visible period's tolerance; records made before it existed used the default.
double PeriodToleranceField(const Json& description, const std::string& source) {
    if (!description.contains("period_tolerance")) {
        return DefaultPeriodTolerance;
    }
    const double tolerance = RealField(description, "period_tolerance", source);
    // Both bounds are exclusive. The test is written as a negation so that a NaN, for which every
    // comparison is false, is refused too.
    if (!(tolerance > PeriodToleranceRule.low && tolerance < PeriodToleranceRule.high)) {
        Malformed(source, "'period_tolerance' is out of range");
    }
    return tolerance;
}

// A scan's Lyapunov steps; records made before they could be chosen used the default.
std::int64_t LyapunovStepsField(const Json& description, const std::string& source) {
    if (!description.contains("lyapunov_steps")) {
        return DefaultScanLyapunovSteps;
    }
    const std::int64_t steps = StepsField(description, "lyapunov_steps", source);
    // Only the lower bound is left to test: StepsField() has already applied the upper one.
    if (steps < LyapunovStepsRule.min) {
        Malformed(source, "'lyapunov_steps' is out of range");
    }
    return steps;
}

Json SharesJson(const Shares& shares) {
    Json list = Json::array();
    for (const double share : shares) {
        list.push_back(share);
    }
    return list;
}

// Where a run starts: its "init" shares, or its "seed".
void AddStart(Json& description, const StartFrom& start) {
    // Shares take precedence over the seed and exactly one of the two keys is written;
    // StartField() tells the cases apart by whether "init" is there.
    if (start.shares) {
        description["init"] = SharesJson(*start.shares);
    } else {
        description["seed"] = start.seed;
    }
}

Shares SharesField(const Json& object, const std::string& key, const std::string& source) {
    const Json& list = Field(object, key, source);
    // The length is tested first, so the loop below can index the list by the size of Shares.
    if (!list.is_array() || list.size() != CellCount) {
        Malformed(source, "'" + key + "' is not a list of 24 numbers");
    }
    Shares shares{};
    for (std::size_t i = 0; i < shares.size(); ++i) {
        if (!list[i].is_number()) {
            Malformed(source, "'" + key + "' is not a list of 24 numbers");
        }
        shares[i] = list[i].get<double>();
    }
    return shares;
}

// Where a run starts: the given shares ("init") or the seed's random setup.
StartFrom StartField(const Json& description, const std::string& source) {
    StartFrom start;
    if (description.contains("init")) {
        start.shares = SharesField(description, "init", source);
    } else {
        start.seed = UnsignedField(description, "seed", source);
    }
    return start;
}

// The JSON key of a parameter, by its index in ParamTable. The index must be below ParamCount; the
// value ParamCount itself is used in this code for an unknown name.
std::string Key(std::size_t param) {
    return std::string(ParamTable[param].Key);
}

// The grid as text, one axis per line ("k1=0.1,0.2"), reals as in the CSV: what its hash covers.
using Axes = std::array<std::vector<double>, ParamCount>;

// Axes come in ParamTable order and each ends with a newline. Any change to this text, even in how
// a real is written, changes grid_sha256 for the same grid.
std::string GridText(const Axes& axes) {
    std::string text;
    for (std::size_t axis = 0; axis < ParamCount; ++axis) {
        std::string line;
        for (const double value : axes[axis]) {
            AppendReal(line, value);
        }
        text += Key(axis) + "=" + line + "\n";
    }
    return text;
}

// The design's parameters and points, and the SHA-256 of the design file `design` writes for
// them: the same hash as that of the file it was read from when that was written here.
Json DescribeDesign(const Design& design) {
    // Points are stored as one array per point, with the values in the order of "parameters";
    // DesignFromDescription() relies on that order to assign columns.
    Json description;
    Json names = Json::array();
    for (const std::size_t param : design.parameters) {
        names.push_back(Key(param));
    }
    Json points = Json::array();
    for (std::size_t point = 0; point < design.Points(); ++point) {
        Json row = Json::array();
        for (std::size_t column = 0; column < design.parameters.size(); ++column) {
            row.push_back(design.At(point, column));
        }
        points.push_back(row);
    }
    // The design is written to memory by the same function that writes design files, so that the
    // hash covers exactly such a file's bytes.
    std::ostringstream text;
    WriteDesign(design, text);
    description["parameters"] = names;
    description["points"] = points;
    description["sha256"] = Sha256Hex(text.str());
    // A design whose making is not known simply has no "sampling" key.
    if (design.recipe) {
        description["sampling"] = DescribeRecipe(*design.recipe, design.parameters);
    }
    return description;
}

// Rebuilds a design from its names and points. The values go into one flat list, point after
// point: with three parameters and two points it holds six values, the first three being point 0.
Design DesignFromDescription(const Json& description, const std::string& source) {
    Design design;
    const Json& names = Field(description, "parameters", source);
    const Json& points = Field(description, "points", source);
    if (!names.is_array() || names.empty() || !points.is_array() || points.empty()) {
        Malformed(source, "the design has no parameters or no points");
    }
    for (const Json& name : names) {
        // A name that is not a string gets the same index as an unknown one, so a single test
        // refuses both.
        const std::size_t param =
            name.is_string() ? ParamIndex(name.get<std::string>()) : ParamCount;
        if (param == ParamCount) {
            Malformed(source, "the design names an unknown parameter");
        }
        design.parameters.push_back(param);
    }
    for (const Json& row : points) {
        // Every row must be as wide as the list of names; one short row would shift all values
        // after it into the wrong columns of the flat list.
        if (!row.is_array() || row.size() != names.size()) {
            Malformed(source, "a design point does not have one value per parameter");
        }
        for (const Json& value : row) {
            if (!value.is_number()) {
                Malformed(source, "a design point holds a non-number");
            }
            design.values.push_back(value.get<double>());
        }
    }
    // This has to follow the loop over the names, because the recipe is matched against
    // design.parameters.
    if (description.contains("sampling")) {
        design.recipe =
            RecipeFromDescription(description.at("sampling"), design.parameters, source);
    }
    return design;
}

}  // namespace

std::string GridSha256(const Axes& axes) {
    return Sha256Hex(GridText(axes));
}

// The grid is written even when there is a design, since SweepFromDescription() requires every
// axis in either case. The number of jobs is left out, as it is no part of what identifies the
// rows.
Json DescribeSweep(const SweepSettings& settings) {
    Json grid = Json::object();
    for (std::size_t axis = 0; axis < ParamCount; ++axis) {
        grid[Key(axis)] = settings.axes[axis];
    }
    Json description;
    description["grid"] = grid;
    description["grid_sha256"] = GridSha256(settings.axes);
    if (settings.design) {
        description["design"] = DescribeDesign(*settings.design);
    }
    // Fixed starting shares replace the seeds, so a description holds one of the two keys and
    // never both.
    if (settings.init) {
        description["init"] = SharesJson(*settings.init);
    } else {
        description["seeds"] = {{"first", settings.seeds.first}, {"last", settings.seeds.last}};
    }
    description["steps"] = settings.steps;
    description["period_tolerance"] = settings.periodTolerance;
    return description;
}

namespace {

Json GridJson(const Axes& axes) {
    Json grid = Json::object();
    for (std::size_t axis = 0; axis < ParamCount; ++axis) {
        grid[Key(axis)] = axes[axis];
    }
    return grid;
}

// Reads the axes back by name, so the order of the keys in the record does not matter. Every
// parameter needs a list with at least one value; a single-valued axis is a list of one.
Axes GridField(const Json& description, const std::string& source) {
    Axes axes;
    const Json& grid = Field(description, "grid", source);
    for (std::size_t axis = 0; axis < ParamCount; ++axis) {
        const Json& values = Field(grid, Key(axis), source);
        if (!values.is_array() || values.empty()) {
            Malformed(source, "grid '" + Key(axis) + "' is not a list");
        }
        for (const Json& value : values) {
            if (!value.is_number()) {
                Malformed(source, "grid '" + Key(axis) + "' holds a non-number");
            }
            axes[axis].push_back(value.get<double>());
        }
    }
    return axes;
}

}  // namespace

// Unlike a sweep's, these seeds are recorded as a first seed and a number of starts, not as first
// and last.
Json DescribeBasins(const BasinsSettings& settings) {
    Json description;
    description["grid"] = GridJson(settings.axes);
    description["grid_sha256"] = GridSha256(settings.axes);
    description["seeds"] = {{"first", settings.firstSeed}, {"starts", settings.starts}};
    description["steps"] = settings.steps;
    description["period_tolerance"] = settings.periodTolerance;
    return description;
}

BasinsSettings BasinsFromDescription(const Json& description, const std::string& source) {
    BasinsSettings settings;
    settings.axes = GridField(description, source);
    const Json& seeds = Field(description, "seeds", source);
    settings.firstSeed = UnsignedField(seeds, "first", source);
    settings.starts = UnsignedField(seeds, "starts", source);
    settings.steps = StepsField(description, "steps", source);
    settings.periodTolerance = PeriodToleranceField(description, source);
    // The grid is built only for the checks its constructor makes and is then dropped. Its error
    // is thrown again through Malformed() so that the message names the record it came from.
    try {
        const BasinsGrid grid(settings);
    } catch (const UsageError& error) {
        Malformed(source, error.what());
    }
    return settings;
}

SweepSettings SweepFromDescription(const Json& description, const std::string& source) {
    SweepSettings settings;
    settings.axes = GridField(description, source);
    if (description.contains("design")) {
        settings.design = DesignFromDescription(description.at("design"), source);
    }
    // When "init" is present, "seeds" is not looked at and settings.seeds keeps its default.
    if (description.contains("init")) {
        settings.init = SharesField(description, "init", source);
    } else {
        const Json& seeds = Field(description, "seeds", source);
        settings.seeds = {UnsignedField(seeds, "first", source),
                          UnsignedField(seeds, "last", source)};
        // Equal first and last seeds pass: that is a sweep over a single seed.
        if (settings.seeds.first > settings.seeds.last) {
            Malformed(source, "seeds run backwards");
        }
    }
    settings.steps = StepsField(description, "steps", source);
    settings.periodTolerance = PeriodToleranceField(description, source);
    return settings;
}

// Writes the recipe in terms of the design's columns: ranges[i] belongs to parameters[i], so
// recipe.ranges needs an entry for every parameter. Settings that only some methods use are
// written for those methods alone, and RecipeFromDescription() asks for them under the same
// conditions.
Json DescribeRecipe(const DesignRecipe& recipe, const std::vector<std::size_t>& parameters) {
    Json ranges = Json::object();
    for (std::size_t column = 0; column < parameters.size(); ++column) {
        ranges[Key(parameters[column])] = {recipe.ranges[column].first,
                                           recipe.ranges[column].second};
    }
    Json description;
    description["method"] = DesignMethodName(recipe.method);
    description["ranges"] = ranges;
    description["n"] = recipe.n;
    const bool sequence =
        recipe.method == DesignMethod::Sobol || recipe.method == DesignMethod::Saltelli;
    if (recipe.method == DesignMethod::Morris) {
        description["levels"] = recipe.levels;
    }
    if (sequence) {
        description["skip"] = recipe.skip;
    }
    // The key is written even without a seed, as null, because the reader treats a missing "seed"
    // as an error.
    description["seed"] = recipe.seed ? Json(*recipe.seed) : Json(nullptr);
    if (recipe.method == DesignMethod::Saltelli) {
        description["second_order"] = recipe.secondOrder;
    }
    // Only when some column has one: a uniform design's record stays as it was.
    if (!recipe.distributions.empty()) {
        // A list that is not empty must have one entry per column. Columns without a distribution
        // are left out here, and the reader puts their empty entries back.
        Json distributions = Json::object();
        for (std::size_t column = 0; column < parameters.size(); ++column) {
            if (recipe.distributions[column]) {
                // The text is what gets recorded, since ParseDistribution() can rebuild the
                // distribution from it.
                distributions[Key(parameters[column])] = recipe.distributions[column]->text;
            }
        }
        description["distributions"] = distributions;
    }
    return description;
}

// Rebuilds a recipe whose ranges and distributions run parallel to `parameters`, whatever order
// the record's keys are in. The method is read first because it decides which further keys are
// required.
DesignRecipe RecipeFromDescription(const Json& description,
                                   const std::vector<std::size_t>& parameters,
                                   const std::string& source) {
    DesignRecipe recipe;
    const Json& method = Field(description, "method", source);
    const std::optional<DesignMethod> named =
        method.is_string() ? DesignMethodNamed(method.get<std::string>()) : std::nullopt;
    if (!named) {
        Malformed(source, "the design's method is not lhs, sobol, random, morris or saltelli");
    }
    recipe.method = *named;
    // Looked up by name: a record rewritten with sorted keys is the same record.
    const Json& ranges = Field(description, "ranges", source);
    // The equal count together with the lookup of each parameter below means that the record can
    // name no other parameter.
    if (!ranges.is_object() || ranges.size() != parameters.size()) {
        Malformed(source, "the design's ranges do not name its parameters");
    }
    for (const std::size_t param : parameters) {
        const Json& range = Field(ranges, Key(param), source);
        // The comparison is strict, so an empty range such as [2, 2] is refused as well as a
        // reversed one.
        if (!range.is_array() || range.size() != 2 || !range[0].is_number() ||
            !range[1].is_number() || !(range[0].get<double>() < range[1].get<double>())) {
            Malformed(source, "the range of " + Key(param) + " is not [A, B] with A < B");
        }
        recipe.ranges.emplace_back(range[0].get<double>(), range[1].get<double>());
    }
    recipe.n = UnsignedField(description, "n", source);
    if (recipe.n == 0) {
        Malformed(source, "the design's 'n' is 0");
    }
    if (recipe.method == DesignMethod::Morris) {
        const std::uint64_t levels = UnsignedField(description, "levels", source);
        // 2, 4 and 6 pass, while 0, 1 and 3 do not. The cap of 1048576 also ensures that the value
        // fits the int it is cast to.
        if (levels < 2 || levels % 2 != 0 || levels > (1u << 20)) {
            Malformed(source, "the design's 'levels' is not an even number from 2");
        }
        recipe.levels = static_cast<int>(levels);
    }
    if (recipe.method == DesignMethod::Sobol || recipe.method == DesignMethod::Saltelli) {
        recipe.skip = UnsignedField(description, "skip", source);
    }
    // Fetched as a plain field first, because null is a valid value here and UnsignedField() would
    // refuse it.
    const Json& seed = Field(description, "seed", source);
    if (!seed.is_null()) {
        recipe.seed = UnsignedField(description, "seed", source);
    }
    if (recipe.method == DesignMethod::Saltelli) {
        const Json& secondOrder = Field(description, "second_order", source);
        if (!secondOrder.is_boolean()) {
            Malformed(source, "'second_order' must be true or false");
        }
        recipe.secondOrder = secondOrder.get<bool>();
    }
    // On a const object, operator[] requires the key to exist, which contains() has just
    // established; the same holds for the lookup of each parameter below.
    if (description.contains("distributions")) {
        const Json& distributions = description["distributions"];
        if (!distributions.is_object()) {
            Malformed(source, "the design's distributions are not an object");
        }
        for (const std::size_t param : parameters) {
            if (!distributions.contains(Key(param))) {
                // An empty entry keeps the list in step with the columns: if only the second of
                // two parameters has a distribution, the list is an empty entry followed by the
                // parsed one.
                recipe.distributions.emplace_back();
                continue;
            }
            const Json& text = distributions[Key(param)];
            if (!text.is_string()) {
                Malformed(source, "the distribution of " + Key(param) + " is not text");
            }
            try {
                recipe.distributions.emplace_back(
                    ParseDistribution(Key(param), text.get<std::string>()));
            } catch (const UsageError& error) {
                Malformed(source, error.what());
            }
        }
    }
    return recipe;
}

// There are three outcomes: the recipe, none when the record is missing or describes other bytes,
// and a UsageError when a record is there but cannot be used. The checks run from the cheapest to
// the most detailed, and each relies on those before it.
std::optional<DesignRecipe> LoadDesignRecipe(const std::string& path, const Design& design,
                                             const std::function<void(const std::string&)>& warn) {
    const std::string source = SidecarPath(path);
    struct stat info {};
    // Tested before ReadSidecar(), which throws for a missing file, whereas a design without a
    // record is an ordinary case here.
    if (::stat(source.c_str(), &info) != 0) {
        return std::nullopt;
    }
    const Json record = ReadSidecar(path);
    if (record.value("kind", std::string()) != "design") {
        throw UsageError("--design: '" + source + "' is not the record of a design");
    }
    std::string sha256;
    // A read failure arrives as a runtime_error; it is turned into a UsageError that points to the
    // option concerned.
    try {
        sha256 = DigestFile(path).sha256;
    } catch (const std::runtime_error& error) {
        throw UsageError(std::string("--design: ") + error.what());
    }
    // Compared before the recipe is parsed, so that a design edited after its making leads to a
    // warning and not to an error about its contents. A hash that is not a string counts as
    // different.
    if (Field(record, "csv_sha256", source) != sha256) {
        warn("'" + source + "' describes another version of '" + path +
             "' (the SHA-256 differs): the design's method is not recorded");
        return std::nullopt;
    }
    std::vector<std::size_t> parameters = design.parameters;
    DesignRecipe recipe =
        RecipeFromDescription(Field(record, "design", source), parameters, source);
    // The point count must follow from the recipe: if the method takes 5 rows per unit, an n of 10
    // requires 50 points. This is the only check that sets the recipe against the design's size.
    if (design.Points() !=
        recipe.n * RowsPerUnit(recipe.method, parameters.size(), recipe.secondOrder)) {
        Malformed(source, "the design's 'n' does not match the points in '" + path + "'");
    }
    return recipe;
}

// The index counts from 1, as the reader's check expects: the first of four shards is index 1,
// count 4.
Json DescribeShard(const Shard& shard) {
    return {{"index", shard.index}, {"count", shard.count}};
}

Shard ShardFromDescription(const Json& description, const std::string& source) {
    const Shard shard{UnsignedField(description, "index", source),
                      UnsignedField(description, "count", source)};
    // 1 of 1 and 4 of 4 pass; 0 of 4 and 5 of 4 do not. A count of 0 is refused as well, since no
    // index from 1 up can be within it.
    if (shard.index < 1 || shard.index > shard.count) {
        Malformed(source, "the shard is not K of N with 1 <= K <= N");
    }
    return shard;
}

Json DescribeScan(const ScanSettings& settings) {
    Json params = Json::object();
    for (std::size_t i = 0; i < ParamCount; ++i) {
        // The scanned parameter is left out of "params" because "values" holds what it is set to;
        // the reader skips it in the same way.
        if (i != settings.param) {
            params[Key(i)] = settings.params.*ParamTable[i].Member;
        }
    }
    Json description;
    description["parameter"] = Key(settings.param);
    description["values"] = settings.values;
    description["params"] = params;
    AddStart(description, settings.start);
    description["steps"] = settings.steps;
    description["tail"] = settings.tail;
    description["period_tolerance"] = settings.periodTolerance;
    description["lyapunov_steps"] = settings.lyapunovSteps;
    // Null stands for a scan without continuation. The key is written in both cases, and the
    // reader treats its absence as an error.
    description["continuation"] =
        settings.continuation
            ? Json{{"direction", settings.down ? "down" : "up"}, {"from", settings.ValueAt(0)}}
            : Json();
    return description;
}

// Rebuilds the settings in an order that matters in two places: the scanned parameter must be
// known before the others are read, and the values and direction before the continuation's first
// value can be compared.
ScanSettings ScanFromDescription(const Json& description, const std::string& source) {
    ScanSettings settings;
    const Json& parameter = Field(description, "parameter", source);
    settings.param = parameter.is_string() ? ParamIndex(parameter.get<std::string>()) : ParamCount;
    if (settings.param == ParamCount) {
        Malformed(source, "the scan names an unknown parameter");
    }
    const Json& values = Field(description, "values", source);
    if (!values.is_array() || values.empty()) {
        Malformed(source, "the scan's 'values' is not a list");
    }
    // Leaves only the record's values in the list, whatever a fresh ScanSettings starts with.
    settings.values.clear();
    for (const Json& value : values) {
        if (!value.is_number()) {
            Malformed(source, "the scan's 'values' holds a non-number");
        }
        settings.values.push_back(value.get<double>());
    }
    const Json& params = Field(description, "params", source);
    for (std::size_t i = 0; i < ParamCount; ++i) {
        if (i != settings.param) {
            settings.params.*ParamTable[i].Member = RealField(params, Key(i), source);
        }
    }
    settings.start = StartField(description, source);
    settings.steps = StepsField(description, "steps", source);
    // Read as a plain unsigned number and held against the limits of the tail rule before it is
    // cast to a signed one.
    const std::uint64_t tail = UnsignedField(description, "tail", source);
    if (tail < static_cast<std::uint64_t>(ScanTailRule.min) ||
        tail > static_cast<std::uint64_t>(ScanTailRule.max)) {
        Malformed(source, "'tail' is out of range");
    }
    settings.tail = static_cast<std::int64_t>(tail);
    settings.periodTolerance = PeriodToleranceField(description, source);
    settings.lyapunovSteps = LyapunovStepsField(description, source);
    const Json& continuation = Field(description, "continuation", source);
    if (!continuation.is_null()) {
        const Json& direction = Field(continuation, "direction", source);
        if (direction != "up" && direction != "down") {
            Malformed(source, "the continuation's 'direction' is neither up nor down");
        }
        // Both flags are set before ValueAt(0) is asked below, so that it answers for the walk as
        // the record describes it. The exact comparison of doubles works because numbers in a
        // record read back to the same doubles.
        settings.continuation = true;
        settings.down = direction == "down";
        // Written from the settings themselves: another first value means a damaged record.
        if (RealField(continuation, "from", source) != settings.ValueAt(0)) {
            Malformed(source, "the continuation does not start from the first value of its walk");
        }
    }
    return settings;
}

// Every parameter is written, unlike in a scan, since a run has none that varies.
Json DescribeRun(const RunSettings& settings) {
    Json params = Json::object();
    for (std::size_t i = 0; i < ParamCount; ++i) {
        params[Key(i)] = settings.params.*ParamTable[i].Member;
    }
    Json description;
    description["params"] = params;
    AddStart(description, settings.start);
    description["steps"] = settings.steps;
    description["every"] = settings.every;
    description["period_tolerance"] = settings.periodTolerance;
    description["detail"] = settings.detail;
    description["literal"] = settings.literal;
    // Only a perturbed run records them, so that every other run's sidecar stays as it was.
    if (!settings.perturbations.empty()) {
        // The changes keep the order they have in the settings. RunFromDescription() refuses steps
        // that go backwards, so the list has to be in step order already.
        Json changes = Json::array();
        for (const Perturbation& change : settings.perturbations) {
            changes.push_back(
                Json{{"step", change.step}, {"cell", change.cell}, {"value", change.value}});
        }
        description["perturb"] = changes;
    }
    return description;
}

RunSettings RunFromDescription(const Json& description, const std::string& source) {
    RunSettings settings;
    const Json& params = Field(description, "params", source);
    for (std::size_t i = 0; i < ParamCount; ++i) {
        settings.params.*ParamTable[i].Member = RealField(params, Key(i), source);
    }
    settings.start = StartField(description, source);
    settings.steps = StepsField(description, "steps", source);
    settings.every = StepsField(description, "every", source);
    settings.periodTolerance = PeriodToleranceField(description, source);
    // StepsField() has ruled out negative numbers, which leaves 0 as the one value below 1.
    if (settings.every < 1) {
        Malformed(source, "'every' is 0");
    }
    const Json& detail = Field(description, "detail", source);
    const Json& literal = Field(description, "literal", source);
    if (!detail.is_boolean() || !literal.is_boolean()) {
        Malformed(source, "'detail' and 'literal' must be true or false");
    }
    settings.detail = detail.get<bool>();
    settings.literal = literal.get<bool>();
    if (description.contains("perturb")) {
        const Json& changes = Field(description, "perturb", source);
        if (!changes.is_array()) {
            Malformed(source, "'perturb' must be a list of changes");
        }
        // Holds the step of the previous change, so that steps may repeat but not go back. In a
        // run of 100 steps, changes at 0, 10, 10 and 100 pass; 10 followed by 5 is refused, and so
        // is 101.
        std::int64_t last = 0;
        for (const Json& change : changes) {
            const std::int64_t step = StepsField(change, "step", source);
            const std::uint64_t cell = UnsignedField(change, "cell", source);
            // The cell is tested while still unsigned; being below CellCount, it also fits the int
            // it is cast to below.
            if (cell >= CellCount || step < last || step > settings.steps) {
                Malformed(source,
                          "a change in 'perturb' names no cell or step of the run in order");
            }
            last = step;
            settings.perturbations.push_back(
                Perturbation{step, static_cast<int>(cell), RealField(change, "value", source)});
        }
    }
    return settings;
}

}  // namespace orlimar
