// Reference for the tests: the two-locus sampling recursion on typed
// lineages (linked (i,j), A-only i, B-only j), solved as one dense linear
// system over every state reachable from the samples of n haplotypes. Under
// the symmetric two-allele model a mutation at a locus makes that locus's
// allele a fresh draw (probability 1/2 each), which the recursion expresses
// as dropping the locus from the lineage with factor 1/2. Feasible for
// n <= 4 or so; independent of the parity-moment method it checks.
#pragma once

#include <array>
#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

namespace qz_test {

// State counts: l00 l01 l10 l11 (linked, A allele then B allele), a0 a1, b0 b1.
using TypedState = std::array<int, 8>;

inline void typed_transitions(const TypedState& s, double theta, double rho, double* total,
                              std::vector<std::pair<double, TypedState>>* out) {
  out->clear();
  int linked = s[0] + s[1] + s[2] + s[3], aOnly = s[4] + s[5], bOnly = s[6] + s[7];
  double m = linked + aOnly + bOnly;
  *total = m * (m - 1) / 2 + rho / 2 * linked + theta * (2 * linked + aOnly + bOnly);
  auto add = [&](double rate, TypedState t) {
    if (rate > 0) out->push_back({rate, t});
  };
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      int k = 2 * i + j, a = 4 + i, b = 6 + j;
      TypedState t = s;
      if (s[k] >= 2) { t = s; --t[k]; add(s[k] * (s[k] - 1) / 2.0, t); }
      if (s[k] >= 1 && s[a] >= 1) { t = s; --t[a]; add(1.0 * s[k] * s[a], t); }
      if (s[k] >= 1 && s[b] >= 1) { t = s; --t[b]; add(1.0 * s[k] * s[b], t); }
      if (s[a] >= 1 && s[b] >= 1) { t = s; --t[a]; --t[b]; ++t[k]; add(1.0 * s[a] * s[b], t); }
      if (s[k] >= 1) {
        t = s; --t[k]; ++t[a]; ++t[b]; add(rho / 2 * s[k], t);
        t = s; --t[k]; ++t[b]; add(theta * s[k] * 0.5, t);  // mutation at A
        t = s; --t[k]; ++t[a]; add(theta * s[k] * 0.5, t);  // mutation at B
      }
    }
  for (int i = 4; i < 8; ++i) {
    TypedState t = s;
    if (s[i] >= 2) { --t[i]; add(s[i] * (s[i] - 1) / 2.0, t); }
    t = s;
    if (s[i] >= 1) { --t[i]; add(theta * s[i] * 0.5, t); }
  }
}

// log P(one ordered sample) for every configuration (c00, c10, c01, c11) of
// n haplotypes, as a map from the configuration.
inline std::map<std::array<int, 4>, double> brute_two_locus(int n, double theta, double rho) {
  std::map<TypedState, int> index;
  std::vector<TypedState> states, stack;
  for (int c00 = 0; c00 <= n; ++c00)
    for (int c10 = 0; c00 + c10 <= n; ++c10)
      for (int c01 = 0; c00 + c10 + c01 <= n; ++c01) {
        TypedState s{c00, c01, c10, n - c00 - c10 - c01, 0, 0, 0, 0};
        if (index.emplace(s, static_cast<int>(states.size())).second) { states.push_back(s); stack.push_back(s); }
      }
  std::vector<std::pair<double, TypedState>> tr;
  double total;
  while (!stack.empty()) {
    TypedState s = stack.back();
    stack.pop_back();
    typed_transitions(s, theta, rho, &total, &tr);
    for (auto& e : tr)
      if (index.emplace(e.second, static_cast<int>(states.size())).second) { states.push_back(e.second); stack.push_back(e.second); }
  }
  size_t N = states.size();
  std::vector<double> A(N * N, 0.0), b(N, 0.0);
  for (size_t i = 0; i < N; ++i) {
    const TypedState& s = states[i];
    bool empty = true;
    for (int v : s) empty = empty && v == 0;
    if (empty) { A[i * N + i] = 1; b[i] = 1; continue; }
    typed_transitions(s, theta, rho, &total, &tr);
    A[i * N + i] += total;
    for (auto& e : tr) A[i * N + static_cast<size_t>(index[e.second])] -= e.first;
  }
  // Gaussian elimination with partial pivoting.
  for (size_t c = 0; c < N; ++c) {
    size_t p = c;
    for (size_t r = c + 1; r < N; ++r) if (std::fabs(A[r * N + c]) > std::fabs(A[p * N + c])) p = r;
    if (A[p * N + c] == 0) throw std::runtime_error("singular system");
    if (p != c) { for (size_t k = 0; k < N; ++k) std::swap(A[c * N + k], A[p * N + k]); std::swap(b[c], b[p]); }
    for (size_t r = c + 1; r < N; ++r) {
      double f = A[r * N + c] / A[c * N + c];
      if (f == 0) continue;
      for (size_t k = c; k < N; ++k) A[r * N + k] -= f * A[c * N + k];
      b[r] -= f * b[c];
    }
  }
  std::vector<double> p(N);
  for (size_t c = N; c-- > 0;) {
    double v = b[c];
    for (size_t k = c + 1; k < N; ++k) v -= A[c * N + k] * p[k];
    p[c] = v / A[c * N + c];
  }
  std::map<std::array<int, 4>, double> out;
  for (int c00 = 0; c00 <= n; ++c00)
    for (int c10 = 0; c00 + c10 <= n; ++c10)
      for (int c01 = 0; c00 + c10 + c01 <= n; ++c01) {
        int c11 = n - c00 - c10 - c01;
        out[{c00, c10, c01, c11}] = std::log(p[static_cast<size_t>(index[TypedState{c00, c01, c10, c11, 0, 0, 0, 0}])]);
      }
  return out;
}

}  // namespace qz_test
