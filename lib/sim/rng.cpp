#include "rng.h"

namespace qz {

uint64_t mix_seed(uint64_t seed, uint64_t stream) {
  uint64_t z = seed + 0x9E3779B97F4A7C15ULL * (stream + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

uint64_t Rng::index(uint64_t k) {
  // Accept only draws below the largest multiple of k.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % k;
  uint64_t x;
  do {
    x = engine_();
  } while (x >= limit);
  return x % k;
}

}  // namespace qz
