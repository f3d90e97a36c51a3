// Seeded pseudo-random numbers with distributions implemented here, so that a
// seed gives the same stream on every platform and standard library: the
// 64-bit Mersenne Twister's output is fixed by the C++ standard, the
// library's distribution classes are not.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

namespace qz {

// Mixes a seed and a stream number into a well-spread 64-bit seed
// (SplitMix64 finaliser), for independent per-task streams.
uint64_t mix_seed(uint64_t seed, uint64_t stream);

class Rng {
 public:
  explicit Rng(uint64_t seed) : engine_(seed) {}

  uint64_t bits() { return engine_(); }
  // Uniform on [0, 1), 53 random bits.
  double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
  // Uniform on (0, 1).
  double uniform_open() {
    uint64_t x;
    do {
      x = engine_() >> 11;
    } while (x == 0);
    return static_cast<double>(x) * 0x1.0p-53;
  }
  // Exponential waiting time with the given rate (> 0).
  double exponential(double rate) { return -std::log(uniform_open()) / rate; }
  // Uniform integer in [0, k), k >= 1, without modulo bias.
  uint64_t index(uint64_t k);
  bool bernoulli(double p) { return uniform() < p; }

 private:
  std::mt19937_64 engine_;
};

}  // namespace qz
