/*
 * Turns a scenario's conditions into what a flight meets: altered dynamics and gusts, noisy or
 * missing sensor readings, and late controls. The random draws come from generators and a
 * logarithm written out here, so they don't hang on a library's own distributions. In each step
 * the flight loop calls PerturbReadings before the Tick, then Delay and NextStep after it. Each
 * call may advance a stream, the gust or the queue, so an extra or skipped call shifts every later
 * step.
 */
#include "flight/perturbation.h"

#include <algorithm>
#include <cmath>

namespace sim {

uint64_t SplitMix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

Xoshiro256::Xoshiro256(uint64_t seed) {
    for (uint64_t& word : s_) word = SplitMix64(seed);
}

namespace {
// k must be 1 to 63: at 0 the right shift would be by 64, which is undefined.
uint64_t RotateLeft(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

uint64_t Xoshiro256::Next() {
    const uint64_t result = RotateLeft(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = RotateLeft(s_[3], 45);
    return result;
}

// Keeps the top 53 bits, which a double holds exactly, so the result is in [0, 1) and never rounds
// up to 1.
double Xoshiro256::Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

// x must be positive and finite. For 0.25, frexp gives m = 0.5 and exponent -1; the shift makes
// them 1 and -2, so t = 0 and the result is -2 ln 2.
double PortableLog(double x) {
    int exponent = 0;
    double m = std::frexp(x, &exponent);  // x = m·2^exponent, m in [0.5, 1): exact
    if (m < 0.70710678118654752) {
        m *= 2.0;
        --exponent;
    }
    // ln m = 2·atanh(t), t = (m − 1)/(m + 1), |t| < 0.172: the series'
    // terms fall by 0.03 each, so twelve reach double precision.
    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    double sum = 0.0;
    for (int k = 23; k >= 1; k -= 2) sum = sum * t2 + 1.0 / k;
    return 2.0 * t * sum + exponent * 0.69314718055994530942;
}

double NormalStream::Next() {
    if (haveSpare_) {
        haveSpare_ = false;
        return spare_;
    }
    double u, v, s;
    // Redraws points outside the unit circle, and the centre, where the logarithm and the division
    // below would fail.
    do {
        u = 2.0 * rng_.Uniform() - 1.0;
        v = 2.0 * rng_.Uniform() - 1.0;
        s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);
    const double f = std::sqrt(-2.0 * PortableLog(s) / s);  // sqrt: correctly rounded
    spare_ = v * f;
    haveSpare_ = true;
    return u * f;
}

uint64_t StreamSeed(const std::string& flightName, uint64_t perturbationSeed, const char* stream) {
    const std::string text =
        flightName + "|" + std::to_string(perturbationSeed) + "|" + std::string(stream);
    uint64_t h = 14695981039346656037ull;
    // unsigned char keeps the hash of non-ASCII names independent of whether char is signed.
    for (unsigned char ch : text) h = (h ^ ch) * 1099511628211ull;
    return h;
}

PerturbedWorld::PerturbedWorld(const Conditions& c, const std::string& name, double dt)
    : c_(c),
      dt_(dt),
      turbulence_(StreamSeed(name, c.perturbationSeed, "turbulence")),
      noise_(StreamSeed(name, c.perturbationSeed, "sensor_noise")),
      dropout_(StreamSeed(name, c.perturbationSeed, "dropout")),
      queue_(static_cast<size_t>(c.latency)) {}

Dynamics PerturbedWorld::NextStep() {
    Dynamics d;
    d.gravity = GRAVITY * (1.0 + c_.gravityError);
    d.thrust = THRUST_ACCEL * (1.0 + c_.thrustError);
    d.turnRate = TURN_RATE * (1.0 + c_.turnRateError);
    d.euler = c_.integrator == Integrator::Euler;
    d.extraX = c_.windX;
    d.extraY = c_.windY;
    if (c_.turbulence > 0) {
        const double nx = turbulence_.Next(), ny = turbulence_.Next();
        if (c_.gustTime > 0 && started_) {
            // A first-order gust: each step keeps rho of the last and adds
            // fresh noise so that the spread stays turbulence.
            const double rho = c_.gustTime / (c_.gustTime + dt_);
            // With gustTime 3 and dt 1, rho is 0.75 and fresh is 0.661 of turbulence: 0.5625 +
            // 0.4375 = 1.
            const double fresh = c_.turbulence * std::sqrt(1.0 - rho * rho);
            gustX_ = rho * gustX_ + fresh * nx;
            gustY_ = rho * gustY_ + fresh * ny;
        } else {
            gustX_ = c_.turbulence * nx;
            gustY_ = c_.turbulence * ny;
        }
        started_ = true;
        d.extraX += gustX_;
        d.extraY += gustY_;
    }
    return d;
}

void PerturbedWorld::PerturbReadings(std::array<float, 8>& readings, double range) {
    const float nothing = static_cast<float>(range);
    if (c_.sensorNoise > 0 || c_.sensorNoiseMisses > 0) {
        for (float& r : readings) {
            // Drawn before sigma is checked, so a reading that gets no noise still uses its draw
            // and the others keep theirs.
            const double n = noise_.Next();
            const double sigma = r >= nothing ? c_.sensorNoiseMisses : c_.sensorNoise;
            if (sigma == 0) continue;
            const double v = static_cast<double>(r) + sigma * n;
            r = static_cast<float>(std::min(range, std::max(0.0, v)));
        }
    }
    if (c_.dropout > 0) {
        for (float& r : readings)
            if (dropout_.Uniform() < c_.dropout) r = nothing;
    }
}

// With latency 2 the queue starts with two default controls, so step 2 is the first to fly what
// step 0 wrote.
Controls PerturbedWorld::Delay(const Controls& written) {
    if (queue_.empty()) return written;
    const Controls now = queue_.front();
    queue_.pop_front();
    queue_.push_back(written);
    return now;
}

}  // namespace sim
