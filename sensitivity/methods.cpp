// The table of methods: --method takes their names and lists them in this order.

#include <array>

#include "sensitivity/estimator.h"

namespace orlimar {

namespace {

// One line a method.
constexpr SensitivityMethod Table[] = {
    SensitivityMethod(SobolMethod),    // sobol.cpp
    SensitivityMethod(MorrisMethod),   // morris.cpp
    SensitivityMethod(PawnMethod),     // pawn.cpp
    SensitivityMethod(DeltaMethod),    // delta.cpp
    SensitivityMethod(RbdFastMethod),  // rbd_fast.cpp
    SensitivityMethod(RsaMethod),      // rsa.cpp
};

}  // namespace

// Set at compile time (constinit), so code running in another file's static initialisation can
// already use them.
constinit const SensitivityMethod SensitivityMethod::Sobol{SobolMethod};
constinit const SensitivityMethod SensitivityMethod::Morris{MorrisMethod};
constinit const SensitivityMethod SensitivityMethod::Pawn{PawnMethod};

std::string_view SensitivityMethod::Name() const {
    return entry_->name;
}

std::string_view SensitivityMethod::Layout() const {
    return entry_->layout;
}

std::string_view SensitivityMethod::Blocks() const {
    return entry_->blocks;
}

std::string_view SensitivityMethod::Setting() const {
    return entry_->setting;
}

std::span<const SensitivityMethod> SensitivityMethods() {
    // The span views Table itself, which has static storage, so it stays valid for the whole run.
    return Table;
}

const ChoiceRule& SensitivityMethodRule() {
    // Filled once, on the first call, from Table, so a method added there becomes a choice with no
    // change here. It is declared before rule because rule is made from it.
    static const std::array<std::string_view, std::size(Table)> names = [] {
        std::array<std::string_view, std::size(Table)> all;
        for (std::size_t i = 0; i < all.size(); ++i) {
            all[i] = Table[i].Name();
        }
        return all;
    }();
    static const ChoiceRule rule{names};
    return rule;
}

SensitivityReport SensitivityReportOf(const SensitivityDesign& design) {
    // Goes through the method's own entry: a design whose method is MorrisMethod gets its report
    // from MorrisReport.
    return design.method.Entry().report(design);
}

}  // namespace orlimar
