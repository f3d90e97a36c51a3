#include "vectool.h"

#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The first position from j on (below n) whose value is below v; n when
// there is none. Where SSE2 is at hand, four values are compared at once.
inline int NextBelow(const int* values, int j, int n, int v) {
#if defined(__SSE2__)
  const __m128i vv = _mm_set1_epi32(v);
  for (; j + 4 <= n; j += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + j));
    const int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(x, vv)));
    if (mask != 0) return j + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; j < n; ++j)
    if (values[j] < v) return j;
  return n;
}

}  // namespace

// For each i, the positions j > i in turn: values[j] below the value now at
// i are exchanged with it. The positions of the exchanges are found by
// NextBelow, so the exchanges, and the order of equal values, are the
// same as comparing every j one at a time.
void BubbleSortInd(int* order, int* values, int n) {
  for (int i = 0; i < n; ++i) order[i] = i;
  for (int i = 0; i + 1 < n; ++i) {
    for (int j = NextBelow(values, i + 1, n, values[i]); j < n;
         j = NextBelow(values, j + 1, n, values[i])) {
      std::swap(values[i], values[j]);
      std::swap(order[i], order[j]);
    }
  }
}
