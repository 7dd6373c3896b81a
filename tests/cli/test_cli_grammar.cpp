/*
 * Calls the command-line parsers directly, in the test's own process, and checks both the values
 * they return and the words of their refusals. Tables local to a test hold the texts, and a loop
 * passes them to the parser. UsageMessage runs a callable and gives back the message of the
 * refusal, so a changed wording in a parser has to be changed here too. Where the wording is left
 * open, the test asks only for a message that is not empty. The init test also uses a temporary
 * file and open streams, and removes the file before it checks the missing-file message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <string_view>

#include "cli/cli_grammar.h"
#include "cli/map_command.h"
#include "files/shares_file.h"
#include "tests/support/usage_message.h"

namespace orlimar::cli {
namespace {

// EXPECT_EQ compares doubles exactly, so the parser must give the very double the compiler makes
// of the literal; 3e-4 may not be off in its last bit. -0.0 and 0.0 compare equal, so that row
// shows that the text is accepted, not which sign comes back.
TEST(CliGrammar, RealsAreCLocaleFiniteAndWhole) {
    const struct {
        const char* text;
        double value;
    } good[] = {{"0.2", 0.2},   {"-1", -1.0}, {"+5", 5.0}, {"3e-4", 3e-4},
                {"1E2", 100.0}, {".5", 0.5},  {"2.", 2.0}, {"-0", -0.0}};
    for (const auto& c : good) {
        EXPECT_EQ(ParseReal("--k1", c.text), c.value) << c.text;
    }
    // Three refusals are told apart: text that is no number, inf or nan, and a number such as
    // 1e400 that is too large for a double. The whole text must be used up, so one trailing space
    // is enough to refuse it. The overlong last text is cut, with ... before the closing quote.
    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"", "--k1: '' is not a number"},
        {"abc", "--k1: 'abc' is not a number"},
        {"0,2", "--k1: '0,2' is not a number"},  // a decimal comma is not C locale
        {"1 ", "--k1: '1 ' is not a number"},
        {"0x10", "--k1: '0x10' is not a number"},
        {"++1", "--k1: '++1' is not a number"},
        {"inf", "--k1: 'inf' is not a finite number"},
        {"nan", "--k1: 'nan' is not a finite number"},
        {"1e400", "--k1: '1e400' is out of the range of a double"},
        // Found by fuzzing: the message must stay on one line and stay short.
        {"1\n2\t", "--k1: '1\\x0A2\\x09' is not a number"},
        {"x234567890123456789012345678901234567890123456789012345678901234567890123456789012",
         "--k1: 'x2345678901234567890123456789012345678901234567890123456789012345678901234567890"
         "...' is not a number"}};
    for (const auto& c : bad) {
        EXPECT_EQ(UsageMessage([&] { ParseReal("--k1", c.text); }), c.message);
    }
}

// Messages quote what the user gave; nothing in it may break the line, hide or reorder the text
// after it, and bytes that are no UTF-8 (a UTF-16 file) show as bytes.
TEST(CliGrammar, OneLineEscapesEverythingButPrintableUtf8) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the embedded NUL bytes, where a const char* would end at the first. The
    // UTF-16 row is split into pieces because escapes are greedy: \xFE followed by 1 would read as
    // one longer hex escape, and \0 followed by 5 as the octal escape \05.
    const struct {
        std::string_view text;
        std::string_view shown;
    } cases[] = {
        {"plain 0.2", "plain 0.2"},
        {"Zelle \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"sv,
         "Zelle \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"sv},
        {"a\nb\rc\x7F"sv, "a\\x0Ab\\x0Dc\\x7F"sv},
        {"\xFF\xFE"
         "1\0.\0"
         "5\0"sv,
         "\\xFF\\xFE1\\x00.\\x005\\x00"sv},       // UTF-16 with its mark
        {"\xC2\x85|\xE2\x80\xA8|\xE2\x80\xAE"sv,  // NEL, LS, RLO
         "\\xC2\\x85|\\xE2\\x80\\xA8|\\xE2\\x80\\xAE"sv},
        {"\xC0\xAF|\xED\xA0\x80|\xF4\x90\x80\x80|\xE2\x82"sv,               // overlong, surrogate,
         "\\xC0\\xAF|\\xED\\xA0\\x80|\\xF4\\x90\\x80\\x80|\\xE2\\x82"sv}};  // too big, cut short
    for (const auto& c : cases) {
        // A failure prints the escaped form, since the raw text holds NULs and control characters.
        EXPECT_EQ(OneLine(c.text), c.shown) << c.shown;
    }
}

// Both bounds are inclusive: 0 and 100 pass for the range 0 to 100. A value below the minimum is
// told the minimum alone, a value above the maximum is told the whole range.
TEST(CliGrammar, IntegersSeedsAndShards) {
    EXPECT_EQ(ParseInteger("--steps", "0", 0, 100), 0);
    EXPECT_EQ(ParseInteger("--steps", "+100", 0, 100), 100);
    EXPECT_EQ(UsageMessage([] { ParseInteger("--steps", "-1", 0, 100); }),
              "--steps: '-1' must be at least 0");
    EXPECT_EQ(UsageMessage([] { ParseInteger("--every", "0", 1, 100); }),
              "--every: '0' must be at least 1");
    EXPECT_EQ(UsageMessage([] { ParseInteger("--steps", "1.5", 0, 100); }),
              "--steps: '1.5' is not a whole number");
    EXPECT_EQ(UsageMessage([] { ParseInteger("--jobs", "101", 1, 100); }),
              "--jobs: '101' is out of range (1 to 100)");

    // A whole number may be written with an exponent; it is read as its digits, exactly.
    const struct {
        // A negative exponent is accepted when it only takes zeros away: 1000e-3 is 1. Zero stays
        // zero under an exponent too large to expand. The last row must not pass through a double,
        // whose 53 bits would round INT64_MAX up to 2^63.
        const char* text;
        std::int64_t value;
    } written[] = {{"1e6", 1'000'000}, {"2.5e3", 2500}, {"1E+2", 100},
                   {"1000e-3", 1},     {"+4e1", 40},    {"0e99999999999", 0},
                   {"1.e3", 1000},     {"-2e1", -20},   {"9.223372036854775807e18", INT64_MAX}};
    for (const auto& c : written) {
        EXPECT_EQ(ParseInteger("--steps", c.text, INT64_MIN, INT64_MAX), c.value) << c.text;
    }
    // A number beyond 64 bits breaks the rule it is checked against, however long it is, and
    // the message gives the rule's range, also when the rule is known only later.
    const struct {
        // The remark about a fractional part is given to well-formed texts with an exponent, such
        // as 1.5e0; the plain 1.5 above is refused without it. Texts with a broken exponent are no
        // numbers of this form and get the short message. -1e3 is worked out to -1000 before it is
        // held against the minimum.
        const char* text;
        const char* message;
    } refused[] = {
        {"1.5e0", "--steps: '1.5e0' is not a whole number (it has a fractional part)"},
        {"1e-3", "--steps: '1e-3' is not a whole number (it has a fractional part)"},
        {"1e", "--steps: '1e' is not a whole number"},
        {"e5", "--steps: 'e5' is not a whole number"},
        {"1e5.0", "--steps: '1e5.0' is not a whole number"},
        {"1e30", "--steps: '1e30' is out of range (0 to 100)"},
        {"99999999999999999999", "--steps: '99999999999999999999' is out of range (0 to 100)"},
        {"-99999999999999999999", "--steps: '-99999999999999999999' must be at least 0"},
        {"-1e3", "--steps: '-1e3' must be at least 0"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(UsageMessage([&] { ParseInteger("--steps", c.text, 0, 100); }), c.message);
    }
    // ParseWhole takes a value with no rule to check it by, even one above INT64_MAX, and
    // CheckArgument applies the rule afterwards. The text as typed must survive between the two
    // calls, because the later message quotes it. A fractional part needs no rule and is refused
    // at once.
    const GivenWhole skip = ParseWhole("--skip", "18446744073709551615");
    EXPECT_EQ(UsageMessage([&] {
                  CheckArgument("--skip", skip, WholeRule{0, 4294967292});
              }),
              "--skip: '18446744073709551615' is out of range (0 to 4294967292)");
    EXPECT_EQ(UsageMessage([] { ParseWhole("--skip", "1.5e0"); }),
              "--skip: '1.5e0' is not a whole number (it has a fractional part)");

    // Seeds use the full unsigned 64-bit range: 2^64 - 1 is accepted, and one more is refused
    // rather than wrapped to 0.
    EXPECT_EQ(ParseSeed("--seed", "18446744073709551615"),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_NE(UsageMessage([] { ParseSeed("--seed", "18446744073709551616"); }), "");
    EXPECT_NE(UsageMessage([] { ParseSeed("--seed", "-1"); }), "");

    // Both ends belong to the range, so 3..7 counts 7 - 3 + 1 = 5 seeds, and a single seed is a
    // range of one.
    const SeedRange range = ParseSeedRange("--seeds", "3..7");
    EXPECT_EQ(range.first, 3u);
    EXPECT_EQ(range.Count(), 5u);
    EXPECT_EQ(ParseSeedRange("--seeds", "9").Count(), 1u);
    for (const char* text : {"7..3", "3..", "..3", "3...4", "a..b"}) {
        EXPECT_NE(UsageMessage([&] { ParseSeedRange("--seeds", text); }), "") << text;
    }

    // Shards are numbered from 1 and the index is kept as typed: 2/5 gives index 2, not 1. So 0/3
    // and 4/3 both lie outside, and 1/0 has no shard to name.
    const Shard shard = ParseShard("--shard", "2/5");
    EXPECT_EQ(shard.index, 2u);
    EXPECT_EQ(shard.count, 5u);
    for (const char* text : {"0/3", "4/3", "1", "1/0", "/2", "1/2/3"}) {
        EXPECT_NE(UsageMessage([&] { ParseShard("--shard", text); }), "") << text;
    }
}

TEST(CliGrammar, GridsListValuesAndInclusiveRanges) {
    EXPECT_EQ(ParseGrid("--k1", "0.25"), std::vector<double>{0.25});
    // A list keeps the order typed; it is not sorted.
    EXPECT_EQ(ParseGrid("--k1", "3,1,2"), (std::vector<double>{3, 1, 2}));
    // STOP as typed ends the range even where START + n * STEP misses it by rounding.
    EXPECT_EQ(ParseGrid("--k1", "0.1:0.3:0.1"), (std::vector<double>{0.1, 0.1 + 0.1, 0.3}));
    const auto tenths = ParseGrid("--beta", "0:1:0.1");
    ASSERT_EQ(tenths.size(), 11u);
    EXPECT_EQ(tenths[3], 0.3);  // the decimal typed, not 3 * 0.1 = 0.30000000000000004
    EXPECT_EQ(tenths[7], 0.7);
    EXPECT_EQ(tenths.back(), 1.0);
    // A STOP between grid values is not reached and not added.
    EXPECT_EQ(ParseGrid("--k1", "0:1:0.3"), (std::vector<double>{0, 0.3, 0.6, 0.9}));
    EXPECT_EQ(ParseGrid("--k1", "1e-3:5e-3:1e-3"),
              (std::vector<double>{0.001, 0.002, 0.003, 0.004, 0.005}));
    // The exponents of START and STEP combine: 2.5 + 3 * 0.05 is 2.65 at index 3, again equal to
    // the decimal as a literal.
    EXPECT_EQ(ParseGrid("--k1", "0.25e1:3:0.5e-1").at(3), 2.65);
    // START equal to STOP is a valid range of one value.
    EXPECT_EQ(ParseGrid("--k1", "-2:-2:1"), std::vector<double>{-2});

    // A refused range is quoted whole, a refused list item alone, so 1,,2 reports an empty text.
    // 0:1:1e-7 would give 10000001 values, just past the limit. From -1e308 to 1e308 the span
    // itself is too large for a double, and the answer must still be the message about too many
    // values.
    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"1:0:0.1", "--k1: '1:0:0.1' needs START <= STOP"},
        {"0:1:0", "--k1: '0:1:0' needs a STEP > 0"},
        {"0:1:-1", "--k1: '0:1:-1' needs a STEP > 0"},
        {"0:1", "--k1: '0:1' is not START:STOP:STEP"},
        {"0:1:1:1", "--k1: '0:1:1:1' is not START:STOP:STEP"},
        {"1,,2", "--k1: '' is not a number"},
        {"1,x", "--k1: 'x' is not a number"},
        {"0:1:1e-7", "--k1: '0:1:1e-7' has more than 1000000 values"},
        {"-1e308:1e308:1", "--k1: '-1e308:1e308:1' has more than 1000000 values"},
        // Neighbouring doubles near 1e16 are 2 apart: a step of 1 would repeat values.
        {"1e16:1.00000000000001e16:1",
         "--k1: '1e16:1.00000000000001e16:1' has a STEP below the resolution of its values"}};
    for (const auto& c : bad) {
        EXPECT_EQ(UsageMessage([&] { ParseGrid("--k1", c.text); }), c.message);
    }
}

TEST(CliGrammar, SharesAreExactly24FiniteNonNegativeNumbers) {
    std::string text;
    for (int i = 0; i < 24; ++i) {
        // The separator cycles through a comma with a newline, a comma between spaces, and a tab
        // alone. The last index gives 23 % 3 == 2, a tab, so the text ends in white space and not
        // in a comma.
        text += std::to_string(i) + (i % 3 == 0 ? ",\n" : i % 3 == 1 ? " , " : "\t");
    }
    const Shares shares = ParseShares("--init f", text);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(shares[static_cast<std::size_t>(i)], i);
    }

    const auto ones = [](int count) {
        std::string repeated;
        for (int i = 0; i < count; ++i) {
            repeated += "1 ";
        }
        return repeated;
    };
    EXPECT_EQ(UsageMessage([&] { ParseShares("--init f", ones(23)); }),
              "--init f: expected 24 numbers, found 23");
    EXPECT_EQ(UsageMessage([&] { ParseShares("--init f", ones(25)); }),
              "--init f: expected 24 numbers, found 25");
    EXPECT_EQ(UsageMessage([&] { ParseShares("--init f", ""); }),
              "--init f: expected 24 numbers, found 0");
    // 2 + 1 + 21 makes 24 entries, so the count is right and only the value can be refused.
    // Positions in the message start at 1.
    EXPECT_EQ(UsageMessage([&] { ParseShares("--init f", ones(2) + "nan " + ones(21)); }),
              "--init f, number 3: 'nan' is not a finite number");
}

TEST(CliGrammar, InitComesFromUniformStandardInputOrAFile) {
    for (const double share : LoadInit("uniform", nullptr)) {
        EXPECT_EQ(share, 1.0 / 24.0);
    }

    std::string text;
    for (int i = 0; i < 24; ++i) {
        text += "0.5\n";
    }
    // The deleter closes the stream however the test ends, and a tmpfile vanishes when it is
    // closed.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> input(std::tmpfile(), &std::fclose);
    std::fputs(text.c_str(), input.get());
    // After the write the position is at the end, so without this LoadInit would find no numbers.
    // C also requires a repositioning or a flush between writing and reading one stream.
    std::rewind(input.get());
    EXPECT_EQ(LoadInit("-", input.get())[23], 0.5);

    const std::string path = ::testing::TempDir() + "cli_grammar_shares.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before LoadInit opens it.
    std::ofstream(path) << text;
    EXPECT_EQ(LoadInit(path, nullptr)[0], 0.5);
    std::remove(path.c_str());

    // The file was removed just above, so the same path now serves as the missing one.
    EXPECT_EQ(UsageMessage([&] { LoadInit(path, nullptr); }),
              "--init " + path + ": cannot read: No such file or directory");
    // Linux lets a folder be opened for reading and fails only at the read, so this message comes
    // from a check after the read and not from the open.
    EXPECT_EQ(UsageMessage([&] { LoadInit("/", nullptr); }),
              "--init /: cannot read: Is a directory");
    // A folder as standard input: the read error, not "found 0 numbers".
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> folder(std::fopen("/", "rb"),
                                                                 &std::fclose);
    EXPECT_EQ(UsageMessage([&] { LoadInit("-", folder.get()); }),
              "--init -: cannot read: Is a directory");
}

TEST(MapCommand, PictureSizeAndDefaultName) {
    const PictureSize size = ParsePictureSize("--size", "1024x768");
    EXPECT_EQ(size.width, 1024);
    EXPECT_EQ(size.height, 768);
    // Each side is checked by itself, and the message adds width or height to the option's name.
    // In 800x20 the width passes and the height is named.
    EXPECT_EQ(UsageMessage([] { ParsePictureSize("--size", "800"); }),
              "--size: '800' must be WIDTHxHEIGHT, for example 800x600");
    EXPECT_EQ(UsageMessage([] { ParsePictureSize("--size", "800x20"); }),
              "--size height: '20' must be at least 200");
    EXPECT_EQ(UsageMessage([] { ParsePictureSize("--size", "99999x600"); }),
              "--size width: '99999' is out of range (200 to 10000)");
    // Only the extension is replaced, the folder stays; a name without an extension gets .png
    // appended.
    EXPECT_EQ(DefaultMapPath("runs/k1-alpha.csv"), "runs/k1-alpha.png");
    EXPECT_EQ(DefaultMapPath("sweep"), "sweep.png");
}

}  // namespace
}  // namespace orlimar::cli
