#include "vectool.h"

#include <utility>

void BubbleSortInd(int* order, int* values, int n) {
  for (int i = 0; i < n; ++i) order[i] = i;
  for (int i = 0; i + 1 < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (values[j] < values[i]) {
        std::swap(values[i], values[j]);
        std::swap(order[i], order[j]);
      }
    }
  }
}
