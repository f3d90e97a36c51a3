#include "bootstrap.h"

#include <cstdlib>
#include <utility>
#include <vector>

void Bootstrap(int* sample, int count, int mode) {
  if (mode == 2) {
    BootNoRep(sample, count);
    return;
  }
  if (mode == 1) {
    // floor(u * 2^-31 * count), exactly: u < 2^31, so the entry is below count.
    for (int i = 0; i < count; ++i) {
      long long u = random();
      sample[i] = static_cast<int>((u * static_cast<long long>(count)) >> 31);
    }
    return;
  }
  for (int i = 0; i < count; ++i) sample[i] = i;
}

void BootNoRep(int* sample, int count) {
  for (int i = 0; i < count; ++i) sample[i] = i;
  std::vector<long> key(count > 0 ? count : 0);
  for (int i = 0; i < count; ++i) key[i] = random();
  for (int i = 0; i + 1 < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      if (key[j] < key[i]) {
        std::swap(key[i], key[j]);
        std::swap(sample[i], sample[j]);
      }
    }
  }
}
