#include "model/fp_fault.h"

#include <cmath>

#include "model/correct_maths.h"

namespace orlimar {

FloatingPointFault::FloatingPointFault(FpFaultKind kind)
    : std::runtime_error(MessageFor(kind)), kind_(kind) {}

const char* FloatingPointFault::MessageFor(FpFaultKind kind) noexcept {
    switch (kind) {
        case FpFaultKind::DivisionByZero:
            return "Gleitkommadivision durch Null";
        case FpFaultKind::InvalidOperation:
            return "Ungültige Gleitkommaoperation";
        case FpFaultKind::Overflow:
            return "Gleitkommaüberlauf";
    }
    return "Ungültige Gleitkommaoperation";
}

namespace fp {

double Exp(double x) {
    return Stored(cr::Exp(x));
}

double Divide(double numerator, double denominator) {
    if (denominator == 0.0) {
        throw FloatingPointFault(numerator == 0.0 ? FpFaultKind::InvalidOperation
                                                  : FpFaultKind::DivisionByZero);
    }
    return numerator / denominator;
}

double Log10(double x) {
    if (x == 0.0) {
        throw FloatingPointFault(FpFaultKind::DivisionByZero);
    }
    if (!(x > 0.0)) {
        throw FloatingPointFault(FpFaultKind::InvalidOperation);
    }
    return cr::Log10(x);
}

std::int64_t Round(double x) {
    if (!RoundsToInt64(x)) {
        throw FloatingPointFault(FpFaultKind::InvalidOperation);
    }
    return std::llrint(x);  // the default rounding mode: nearest, ties to even
}

}  // namespace fp
}  // namespace orlimar
