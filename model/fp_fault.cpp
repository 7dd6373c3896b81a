/*
 * Turns arithmetic that would yield an infinity, a NaN or an unrepresentable integer into typed
 * exceptions whose text is the German message for the kind. Arguments are tested before the work
 * is done, except in the exponential, where the result is tested. The gloss lookup recognises a
 * fault by its message text alone.
 */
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
    // Reached only by a value that is no enumerator.
    return "Ungültige Gleitkommaoperation";
}

const char* FloatingPointFault::GlossFor(FpFaultKind kind) noexcept {
    switch (kind) {
        case FpFaultKind::DivisionByZero:
            return "floating-point division by zero";
        case FpFaultKind::InvalidOperation:
            return "invalid floating-point operation";
        case FpFaultKind::Overflow:
            return "floating-point overflow";
    }
    return "invalid floating-point operation";
}

std::string GlossedFault(std::string_view message) {
    for (const FpFaultKind kind :
         {FpFaultKind::DivisionByZero, FpFaultKind::InvalidOperation, FpFaultKind::Overflow}) {
        // Compares the whole text, so a message already glossed matches nothing and gains no
        // second gloss.
        if (message == FloatingPointFault::MessageFor(kind)) {
            return std::string(message) + " (" + FloatingPointFault::GlossFor(kind) + ")";
        }
    }
    return std::string(message);
}

namespace fp {

double Exp(double x) {
    return Stored(cr::Exp(x));
}

double Divide(double numerator, double denominator) {
    // Also true for -0.0: 1/-0.0 is a DivisionByZero, 0/-0.0 an InvalidOperation.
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
    // Negated so that NaN, which fails every comparison, is caught too.
    if (!(x > 0.0)) {
        throw FloatingPointFault(FpFaultKind::InvalidOperation);
    }
    return cr::Log10(x);
}

std::int64_t Round(double x) {
    // Must precede llrint, whose result is unspecified out of range.
    if (!RoundsToInt64(x)) {
        throw FloatingPointFault(FpFaultKind::InvalidOperation);
    }
    return std::llrint(x);  // the default rounding mode: nearest, ties to even
}

}  // namespace fp
}  // namespace orlimar
