#pragma once
// Uniform random numbers in [0, 1) for the population setup.
//
// A setup calls BeginAttempt() before every attempt and then draws 23 numbers. The clock source
// reseeds itself on every attempt; the seeded source ignores attempts and continues one stream, so
// a seed reproduces the same setup on every machine.

#include <cstdint>
#include <random>

namespace orlimar {

class UniformSource {
  public:
    virtual ~UniformSource() = default;
    virtual void BeginAttempt() = 0;
    virtual double Next() = 0;  // in [0, 1)
};

// std::mt19937_64(seed); U = (next >> 11) * 2^-53.
class SeededSource : public UniformSource {
  public:
    explicit SeededSource(std::uint64_t seed) : engine_(seed) {}
    void BeginAttempt() override {}
    double Next() override;

  protected:
    std::mt19937_64& Engine() { return engine_; }

  private:
    std::mt19937_64 engine_;
};

// Reseeds from the high-resolution clock at the start of every attempt.
class ClockReseededSource : public SeededSource {
  public:
    ClockReseededSource() : SeededSource(0) {}
    void BeginAttempt() override;

  private:
    std::uint64_t attempts_ = 0;  // keeps two attempts within one clock tick apart
};

// A whole number in [0, n) for 0 < n <= 2^53, from one draw: U * n, kept below n where it rounds
// up to it.
std::uint64_t Below(UniformSource& source, std::uint64_t n);

// A seed taken from the high-resolution clock, for runs that report the seed they used.
std::uint64_t ClockSeed();

}  // namespace orlimar
