// The random side of a perturbed world: our own generator and normal
// deviates (the same numbers on every platform and standard library), one
// stream per kind of noise, seeded from the flight's name and the
// perturbation seed; and what the conditions do to one step of a flight.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "flight/physics.h"
#include "scenarios/conditions.h"

namespace sim {

/// One step of splitmix64: advances `state` and returns the mixed value.
uint64_t SplitMix64(uint64_t& state);

/// xoshiro256**, its state filled by four splitmix64 outputs of the seed.
class Xoshiro256 {
public:
    explicit Xoshiro256(uint64_t seed);
    uint64_t Next();
    /// The top 53 bits as a double in [0, 1).
    double Uniform();

private:
    uint64_t s_[4];
};

/// The natural logarithm of a finite x > 0 in plain double arithmetic
/// (frexp and a series), so every platform computes the same value.
double PortableLog(double x);

/// Standard normal deviates by Marsaglia's polar method on a Xoshiro256,
/// both of each pair used, the first first.
class NormalStream {
public:
    explicit NormalStream(uint64_t seed) : rng_(seed) {}
    double Next();

private:
    Xoshiro256 rng_;
    bool haveSpare_ = false;
    double spare_ = 0;
};

/// The seed of one stream: FNV-1a 64 of "NAME|PERTURBATION_SEED|STREAM".
uint64_t StreamSeed(const std::string& flightName, uint64_t perturbationSeed, const char* stream);

/// What the conditions do to a flight, step by step. Each stream draws a
/// fixed count of numbers per step whatever the plug-in does, so two
/// plug-ins flying one job meet the same gusts and the same noise.
class PerturbedWorld {
public:
    PerturbedWorld(const Conditions& conditions, const std::string& flightName, double dt);

    /// The dynamics of the next step: the constants' errors, the wind and a
    /// fresh turbulence draw.
    Dynamics NextStep();
    /// Noise, then dropout, on the eight readings of a step.
    void PerturbReadings(std::array<float, 8>& readings, double range);
    /// The controls that take effect now, `written` joining the queue.
    Controls Delay(const Controls& written);

private:
    Conditions c_;
    double dt_;
    NormalStream turbulence_, noise_;
    Xoshiro256 dropout_;
    double gustX_ = 0, gustY_ = 0;
    bool started_ = false;
    std::deque<Controls> queue_;
};

}  // namespace sim
