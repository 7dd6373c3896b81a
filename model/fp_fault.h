#pragma once
// Floating-point faults, raised where a trapping FPU would trap.
//
// C++ arithmetic never traps: an overflow quietly yields an infinity, 0/0 a NaN. The ring model
// must instead stop with the platform's error at the first value that would have trapped, so every
// value the model stores goes through these checks. Intermediate results are not checked (they may
// be held with more precision than a double); a stored value that is not finite can only come from
// an overflow, because every input is finite. Underflow passes silently.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orlimar {

enum class FpFaultKind { DivisionByZero, InvalidOperation, Overflow };

class FloatingPointFault : public std::runtime_error {
  public:
    explicit FloatingPointFault(FpFaultKind kind);

    FpFaultKind Kind() const noexcept { return kind_; }

    // "Gleitkommadivision durch Null", "Ungültige Gleitkommaoperation" or "Gleitkommaüberlauf"
    // (UTF-8).
    static const char* MessageFor(FpFaultKind kind) noexcept;

    // The English of that message ("floating-point overflow"), for readers of the German.
    static const char* GlossFor(FpFaultKind kind) noexcept;

  private:
    FpFaultKind kind_;
};

// A fault's message as a person reads it in a message or a legend, the German with its English:
// "Gleitkommaüberlauf (floating-point overflow)". Any other text (a status such as "not
// settled") comes back as it is. Files keep the model's message alone.
std::string GlossedFault(std::string_view message);

namespace fp {

// The value as stored into a double: overflow if it is not finite.
inline double Stored(double value) {
    if (!(value - value == 0.0)) {  // false for infinities and NaN
        throw FloatingPointFault(FpFaultKind::Overflow);
    }
    return value;
}

// True when |value| is finite; cheap enough for vectorised checks.
inline bool IsFinite(double value) {
    return value - value == 0.0;
}

// e^x correctly rounded (model/correct_maths.h), overflow when the result is infinite; an
// underflow yields 0 or a subnormal silently.
double Exp(double x);

// numerator / denominator: a zero denominator is a division by zero (0/0 an invalid operation).
// The quotient itself may be infinite; whoever rounds it decides whether that is a fault.
double Divide(double numerator, double denominator);

// Base-10 logarithm, correctly rounded: 0 is a division by zero, a negative argument an invalid
// operation.
double Log10(double x);

// Rounds to the nearest integer, ties to even. A value outside the signed 64-bit range (infinities
// and NaN included) is an invalid operation.
std::int64_t Round(double x);

// True when Round(x) succeeds.
inline bool RoundsToInt64(double x) {
    return x >= -9223372036854775808.0 && x < 9223372036854775808.0;
}

// Keeps the low 32 bits of a 64-bit value, as storing into a 32-bit integer does.
inline std::int32_t LowBits32(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace fp
}  // namespace orlimar
