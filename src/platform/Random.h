// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <random>

// The draw's source of uniform fractions in [0, 1).
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void Reseed() = 0;
    virtual double Fraction() = 0;
};

// Re-seeded from the high-resolution clock before every draw attempt, so no two games draw alike.
class ClockSeededRandom : public RandomSource {
public:
    void Reseed() override;
    double Fraction() override;

private:
    std::mt19937_64 engine_;
};
