// Sweep and run descriptions must read back to exactly the numbers that made the CSV.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include "files/settings_json.h"
#include "store/input_text.h"
#include "store/json.h"
#include "tests/support/usage_message.h"

namespace orlimar {
namespace {

// Writes settings out as JSON text, reads them back and demands the same values, down to the bits
// of the grid's doubles. Sweeps, runs and design recipes go through a describe, dump, parse and
// read cycle, so the text form is tested and not just the objects in memory. Damaged input must
// end in a UsageError, checked for its wording where a source has to be named. The remaining tests
// cover the layers beneath: JSON parsing with a depth limit, escaping of bytes that are not UTF-8,
// and comparison of two records. The tests share no state, so their order does not matter.
TEST(Provenance, DescriptionsReadBackToTheSameBits) {
    SweepSettings sweep;
    // 0.30000000000000004 is the double next to 0.3: printed with 16 significant digits it would
    // read back as 0.3.
    sweep.axes[0] = {0.1, 0.30000000000000004, 1.0 / 3.0};
    // The smallest and the largest subnormal double, the second just below
    // 2.2250738585072014e-308, where normal numbers begin.
    sweep.axes[2] = {std::numeric_limits<double>::denorm_min(), 2.2250738585072009e-308};
    sweep.axes[4] = {std::numeric_limits<double>::max(), -0.0};
    // Both ends lie above the signed 64-bit maximum. Passed through a double, each would round to
    // 2^64 and the six seeds would be lost.
    sweep.seeds = {18446744073709551610u, 18446744073709551615u};
    sweep.steps = 9'000'000'000'000;
    const SweepSettings back =
        SweepFromDescription(Json::parse(DescribeSweep(sweep).dump()), "test");
    for (std::size_t axis = 0; axis < sweep.axes.size(); ++axis) {
        ASSERT_EQ(back.axes[axis].size(), sweep.axes[axis].size());
        for (std::size_t i = 0; i < sweep.axes[axis].size(); ++i) {
            // Bits are compared because == takes -0.0 and 0.0 as equal, so a lost sign on axis 4
            // would pass unnoticed.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(back.axes[axis][i]),
                      std::bit_cast<std::uint64_t>(sweep.axes[axis][i]));
        }
    }
    EXPECT_EQ(back.seeds.first, sweep.seeds.first);
    EXPECT_EQ(back.seeds.last, sweep.seeds.last);
    EXPECT_EQ(back.steps, sweep.steps);

    RunSettings run;
    run.start.shares = Shares{};
    (*run.start.shares)[5] = 0.1 + 0.2;
    // The next double after 2.0, about 4.4e-16 above it, so any shortened output would fall back
    // to 2.0.
    run.params.Growth = std::nextafter(2.0, 3.0);
    run.every = 7;
    run.detail = true;
    const RunSettings again = RunFromDescription(Json::parse(DescribeRun(run).dump()), "test");
    EXPECT_EQ(again.params, run.params);
    EXPECT_EQ(again.start.shares, run.start.shares);
    EXPECT_EQ(again.every, 7);
    EXPECT_TRUE(again.detail);
}

// A design's recipe travels in its sweep's description; its ranges are found by name, so a record
// rewritten with sorted keys reads back the same.
TEST(Provenance, ADesignsRecipeReadsBackWithItsDesign) {
    SweepSettings sweep;
    Design design{{0, 4}, {0.1, 2.5, 1.0 / 3.0, 1.5}, {}};
    DesignRecipe recipe;
    recipe.method = DesignMethod::Morris;
    // Ranges stand in the order of the design's parameters: the first belongs to parameter 0 (k1),
    // the second to parameter 4 (growth).
    recipe.ranges = {{0.1, 1.0 / 3.0}, {1.5, 2.5}};
    recipe.n = 1;
    recipe.levels = 4;
    recipe.seed = 18446744073709551615u;
    design.recipe = recipe;
    sweep.design = design;
    const Json description = DescribeSweep(sweep);
    EXPECT_EQ(description["design"]["sampling"]["ranges"].begin().key(), "k1");
    // A plain nlohmann::json keeps object keys sorted, so passing through it puts growth before
    // k1, unlike the order the description was written in.
    const Json sorted = Json::parse(nlohmann::json::parse(description.dump()).dump());
    // Asserted first, since without a real change of order the next check would prove nothing. A
    // reader going by position would now give k1 the range 1.5 to 2.5.
    ASSERT_EQ(sorted["design"]["sampling"]["ranges"].begin().key(), "growth");
    EXPECT_EQ(SweepFromDescription(sorted, "test").design->recipe, recipe);

    // Changes a fresh copy of the valid recipe, so each case has a single fault and a refusal can
    // be put down to it.
    const auto broken = [&](const std::function<void(Json&)>& change) {
        Json bad = description["design"]["sampling"];
        change(bad);
        return bad;
    };
    for (const Json& bad : {
             broken([](Json& j) { j["method"] = "grid"; }),
             broken([](Json& j) { j["ranges"].erase("k1"); }),
             broken([](Json& j) {
                 j["ranges"]["k1"] = {1.0, 0.5};
             }),
             broken([](Json& j) {
                 // The range itself is well formed, but k2 is not a parameter of this design.
                 j["ranges"]["k2"] = {1.0, 2.0};
             }),
             broken([](Json& j) { j["levels"] = 3; }),
             broken([](Json& j) { j["n"] = 0; }),
             broken([](Json& j) { j["seed"] = -1; }),
         }) {
        EXPECT_THROW(RecipeFromDescription(bad, design.parameters, "x.csv.json"), UsageError)
            << bad.dump();
    }
}

TEST(Provenance, AMalformedDescriptionIsABadInputNamingItsSource) {
    const Json good = DescribeSweep(SweepSettings{});
    const auto without = [&](const char* key) {
        Json broken = good;
        broken.erase(key);
        return broken;
    };
    Json backwards = good;
    backwards["seeds"] = {{"first", 5}, {"last", 1}};
    Json text = good;
    // A number in quotes must be refused, not converted.
    text["grid"]["k1"] = {"0.1"};
    Json negative = good;
    negative["steps"] = -1;
    for (const Json& bad : {without("grid"), without("steps"), without("seeds"), backwards, text,
                            negative, Json::array()}) {
        try {
            SweepFromDescription(bad, "x.csv.json");
            // Reached only when nothing was thrown. An exception of another type passes the catch
            // below and fails the test too.
            ADD_FAILURE() << bad.dump();
        } catch (const UsageError& error) {
            // rfind with position 0 can match only at the very start, so this tests for a prefix.
            EXPECT_EQ(std::string(error.what()).rfind("x.csv.json: ", 0), 0u) << error.what();
        }
    }
}

// Every JSON file the program reads: as deep as any it writes and far deeper, damaged, not UTF-8.
TEST(Provenance, JsonIsReadToALimitedDepthAndOtherwiseRefusedNamingItsFile) {
    // Builds depth copies of open, then inner, then depth copies of close: nested(2, "[", "]",
    // "1") gives [[1]].
    const auto nested = [](int depth, const char* open, const char* close, const char* inner) {
        std::string text;
        for (int i = 0; i < depth; ++i) {
            text += open;
        }
        text += inner;
        for (int i = 0; i < depth; ++i) {
            text += close;
        }
        return text;
    };
    const std::string tooDeep = "'x.json' nests arrays and objects more than 64 levels deep";
    // The innermost value counts too: 63 objects around an empty array make 64 levels and are
    // read, 64 around it make 65 and are refused.
    const struct {
        std::string text;
        std::string message;  // "" when read
    } cases[] = {
        {DescribeSweep(SweepSettings{}).dump(2), ""},
        {nested(64, "[", "]", ""), ""},
        {nested(63, "{\"a\":", "}", "[]"), ""},
        {nested(65, "[", "]", ""), tooDeep},
        {nested(64, "{\"a\":", "}", "[]"), tooDeep},
        {nested(100000, "[", "]", ""), tooDeep},
        {"{\"sweep\": " + nested(100000, "[", "]", "1") + "}", tooDeep},
        {nested(100000, "[", "", ""), tooDeep},  // never closed
        {"garbage", "'x.json' is not JSON"},
        {"{\"a\": 1", "'x.json' is not JSON"},
        {"{\"file\": \"r\xe9sultat.csv\"}", "'x.json' is not JSON"},  // Latin-1, not UTF-8
        {"", "'x.json' is not JSON"},
    };
    for (const auto& c : cases) {
        // The trace is cut to 60 characters because the deepest texts run to hundreds of
        // thousands.
        SCOPED_TRACE(c.text.substr(0, 60));
        if (c.message.empty()) {
            EXPECT_EQ(ParseJsonLimited(c.text, "x.json"), Json::parse(c.text));
        } else {
            EXPECT_EQ(UsageMessage([&] { ParseJsonLimited(c.text, "x.json"); }), c.message);
        }
    }
}

// Names and arguments that are not UTF-8 are written into sidecars without losing a byte, and
// nothing else changes but backslashes, so every text reads back to exactly its bytes.
TEST(Provenance, TextFromOutsideIsValidUtf8AndReadsBackToItsBytes) {
    // Inverse of the escaping: \xE9 becomes the one byte 0xE9, and a doubled backslash becomes a
    // single one.
    const auto undo = [](const std::string& text) {
        std::string bytes;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // At the last character, text[i + 1] is the string's terminating null, which is valid
            // to read.
            if (text[i] == '\\' && text[i + 1] == 'x') {
                bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
                // With the loop's own increment this passes the four characters of \xE9.
                i += 3;
            } else {
                bytes += text[i];
                // Skipping the second backslash of a pair keeps an x after it from being taken for
                // an escape, so \\xE9 gives back the four characters \xE9.
                i += text[i] == '\\' ? 1 : 0;
            }
        }
        return bytes;
    };
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"sweep.csv", "sweep.csv"},
        {"", ""},
        {"r\xe9sultat.csv", "r\\xE9sultat.csv"},                                   // Latin-1
        {"r\xc3\xa9sultat \xe2\x82\xac.csv", "r\xc3\xa9sultat \xe2\x82\xac.csv"},  // UTF-8
        {"a\\b", "a\\\\b"},
        {"r\\xE9.csv", "r\\\\xE9.csv"},  // not the same text as the Latin-1 name
        {"cut\xc3", "cut\\xC3"},
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},                         // a surrogate
        {"\xc0\xaf", "\\xC0\\xAF"},                                  // an overlong '/'
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},                // beyond U+10FFFF
        {std::string("nul\0\x01", 5), std::string("nul\0\x01", 5)},  // JSON escapes these
    };
    for (const auto& c : cases) {
        const std::string text = JsonText(c.bytes);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(undo(text), c.bytes);
        const std::string dumped = Json{{"file", text}}.dump();  // throws on invalid UTF-8
        EXPECT_EQ(Json::parse(dumped).at("file"), text);
    }
}

// Key order is ignored at every depth, even for objects inside arrays, while the order of array
// elements counts, as the swapped header shows.
TEST(Provenance, RecordsAreComparedByValueNotByTheOrderOfTheirKeys) {
    const Json sweep = Json::parse(R"({"sweep": {"steps": 10, "grid": {"k1": [0.1, 0.2],
        "alpha": [0.3]}, "runs": [{"a": 1, "b": 2}]}, "header": ["k1", "alpha"]})");
    const struct {
        const char* other;
        // Empty when the records agree. Otherwise it gives the path, without the leading "sweep",
        // then the first argument's value as "there" and the second's as "here".
        const char* difference;
    } cases[] = {
        // Rewritten with sorted keys, as jq -S does: the same record.
        {R"({"header": ["k1", "alpha"], "sweep": {"grid": {"alpha": [0.3], "k1": [0.1, 0.2]},
            "runs": [{"b": 2, "a": 1}], "steps": 10}})",
         ""},
        {R"({"header": ["k1", "alpha"], "sweep": {"grid": {"alpha": [0.3], "k1": [0.1, 0.3]},
            "runs": [{"a": 1, "b": 2}], "steps": 10}})",
         "grid.k1: [0.1,0.3] there, [0.1,0.2] here"},
        {R"({"header": ["alpha", "k1"], "sweep": {"steps": 10, "grid": {"k1": [0.1, 0.2],
            "alpha": [0.3]}, "runs": [{"a": 1, "b": 2}]}})",
         "header: [\"alpha\",\"k1\"] there, [\"k1\",\"alpha\"] here"},
        {R"({"header": ["k1", "alpha"], "sweep": {"steps": 11, "grid": {"k1": [0.1, 0.2],
            "alpha": [0.3]}, "runs": [{"a": 1, "b": 2}]}})",
         "steps: 11 there, 10 here"},
    };
    for (const auto& c : cases) {
        // Neither record has a "version", and a key absent from both is no difference.
        EXPECT_EQ(FirstDifference(Json::parse(c.other), sweep, {"version", "header", "sweep"}),
                  c.difference)
            << c.other;
    }
}

}  // namespace
}  // namespace orlimar
