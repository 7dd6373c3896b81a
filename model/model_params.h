#pragma once
// The model's five parameters and the one table that names them.
//
// Every front end takes its parameter names, option names and design values from ParamTable, in
// the table's order (K1, K2, Alpha, Beta, Growth): the window's fields are read in it, the runner's
// options are declared in it, a sweep's grid nests its axes in it (K1 outermost) and the CSV
// columns follow it.

#include <array>
#include <string>
#include <string_view>

namespace orlimar {

struct ModelParams {
    double K1 = 0.0;      // size of the attraction
    double K2 = 0.0;      // size of the repulsion
    double Alpha = 0.0;   // fall-off of the attraction with distance
    double Beta = 0.0;    // fall-off of the repulsion with distance
    double Growth = 0.0;  // growth rate, multiplies every new population
    friend bool operator==(const ModelParams&, const ModelParams&) = default;
};

struct ParamInfo {
    double ModelParams::*Member;
    std::string_view Key;          // option "--<Key>" and CSV column "<Key>"
    std::string_view Description;  // for --help
    std::string_view DesignText;   // the design value as the window first shows it
    double Design;                 // the same value as a number
};

inline constexpr std::size_t ParamCount = 5;

inline constexpr std::array<ParamInfo, ParamCount> ParamTable{{
    {&ModelParams::K1, "k1", "attraction size K1", "0.2", 0.2},
    {&ModelParams::K2, "k2", "repulsion size K2", "1.0", 1.0},
    {&ModelParams::Alpha, "alpha", "attraction fall-off alpha", "0.3", 0.3},
    {&ModelParams::Beta, "beta", "repulsion fall-off beta", "0.05", 0.05},
    {&ModelParams::Growth, "growth", "growth rate", "2.0", 2.0},
}};

// The place of a parameter in ParamTable.
constexpr std::size_t ParamIndex(double ModelParams::*member) {
    std::size_t i = 0;
    while (i < ParamCount && ParamTable[i].Member != member) {
        ++i;
    }
    return i;
}

// The place of the parameter whose key is `key` in ParamTable; ParamCount for none.
constexpr std::size_t ParamIndex(std::string_view key) {
    std::size_t i = 0;
    while (i < ParamCount && ParamTable[i].Key != key) {
        ++i;
    }
    return i;
}

// The keys in table order, "k1, k2, alpha, beta, growth"; `last` joins the last two ("or" gives
// "k1, k2, alpha, beta or growth").
inline std::string ParamKeys(std::string_view last = ", ") {
    std::string keys;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        keys += i == 0 ? "" : i + 1 == ParamCount ? last : ", ";
        keys += ParamTable[i].Key;
    }
    return keys;
}

// The parameters the program starts with.
constexpr ModelParams DesignParams() {
    ModelParams params;
    for (const ParamInfo& info : ParamTable) {
        params.*info.Member = info.Design;
    }
    return params;
}

// The parameters from values given in table order.
constexpr ModelParams ParamsFromValues(const std::array<double, ParamCount>& values) {
    ModelParams params;
    for (std::size_t i = 0; i < ParamCount; ++i) {
        params.*ParamTable[i].Member = values[i];
    }
    return params;
}

}  // namespace orlimar
