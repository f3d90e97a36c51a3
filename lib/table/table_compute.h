// Exact two-locus sampling probabilities: quenzar-table --compute.
//
// Model: the two-locus coalescent with recombination between the loci
// (rho/2 per lineage carrying both, every pair coalescing at rate 1/size),
// symmetric two-allele mutation at each locus (allele changes at rate
// theta/2 per lineage, root allele 0 or 1 with probability 1/2), optionally
// under a piecewise-constant size history. A table row holds log P(one
// particular ordered sample with the row's counts), unconditional.
//
// Method. Write sigma = +1 for allele 0 and -1 for allele 1. Under the
// symmetric model, for subsets T1, T2 of the sample,
//   E[prod_{i in T1} sigma_i(A) prod_{i in T2} sigma_i(B)]
//     = E[exp(-theta (L_A(T1) + L_B(T2)))]             (0 if |T1| or |T2| is odd)
// where L_A(T1) is the length of the branches of tree A with an odd number of
// T1's members below them. By exchangeability this moment G depends only on
// (j, x, y) = (|T1 & T2|, |T1 - T2|, |T2 - T1|), and Fourier inversion on
// {0,1}^(2n) gives every sample probability:
//   P(c) = 4^-n sum_{j,x,y} S(c; j,x,y) G(j,x,y),
//   S(c; .) = coefficients of prod_h (1 + s_h u + a_h v + b_h w)^(c_h),
// (s_h, a_h, b_h) = (sigma_A sigma_B, sigma_A, sigma_B) of haplotype type h.
// G is the Laplace functional of a "parity" process that follows, backwards
// in time, only the ancestral material with an odd number of marked leaves
// below it (even material can be dropped: its parity never changes an odd
// one's): c lineages odd at both loci, x odd at A only, y odd at B only.
// Pairs coalesce (odd + odd = even, dropped), linked ones recombine, and the
// functional is killed at rate theta per odd locus. Its states are
// (nA, nB, c) with nA = c + x, nB = c + y both even and <= n: about n^3/12
// (88,000 at n = 100), against ~1e10 at n = 50 for the recursion on typed
// lineages. Within a level (nA, nB) the equations are tridiagonal in c;
// levels only decrease. The process is symmetric under exchanging the loci,
// so G(nA, nB, c) = G(nB, nA, c) and the levels nA <= nB suffice.
//
// The inversion is the Walsh-Hadamard transform on {0,1}^(2n) restricted to
// exchangeable functions, done one locus at a time: grouped by the marks at
// B, the transform over A's marks is a product of two one-dimensional
// Krawtchouk transforms (the signs' sums over the marked subsets of a group),
// and then likewise over B's marks grouped by the alleles at A. It is integer
// arithmetic on the fixed-point G, so it gives the very sums above, in
// about n^4/24 multiply-adds per rate instead of rows x moments (n^6/2000).
//
// The inversion cancels: sum |S G| / 4^n is about 1 while P falls to e^-164
// at n = 100, so G and the sums are carried in fixed point with F fractional
// bits (GMP integers scaled by 2^F, F about 1.25 n + 3 log2(1/theta) + 80,
// raised by 128 and the work redone if any result keeps fewer than
// kMinMarginBits significant bits above an estimate of its rounding error:
// the G values' error times a bound on sum |S| over the moments).
//
// Size history: the last epoch's functional is stationary (the recursion
// above with its size); every earlier epoch carries it back by the transient
// exp(Q T) applied by uniformization (a positive series, so as stable as
// the recursion), costing about (states) x (largest total rate) x (epoch
// length) steps. A step is a few multiply-adds of fixed-width limb vectors
// by the exact rates (the doubles 1/size, rho/2 and theta brought to one
// binary scale), with one division by the uniformization rate.
//
// ComputeOptions::reference selects the earlier implementation (moment sums
// row by row, the transient on every level with GMP integers); it computes
// the same quantities and is kept to check the fast one against.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "lk_table.h"
#include "size_history.h"

namespace qz {

constexpr int kMaxComputeHap = 200;
constexpr double kMinMarginBits = 24;

struct ComputeOptions {
  int numHap = 0;
  double theta = 0.001;
  std::vector<double> rates;
  SizeHistory sizes;
  int threads = 1;
  std::string checkpointDir;  // "" for none
  int precisionBits = 0;      // fixed-point bits; 0 chooses them
  bool reference = false;     // the earlier, slower implementation
};

// Progress counters, readable from another thread while a computation runs.
struct ComputeProgress {
  std::atomic<size_t> ratesDone{0}, rowsDone{0};
  size_t rates = 0, rows = 0;
  std::atomic<int> pass{1};
};

struct ComputeInfo {
  int precisionBits = 0;     // F of the pass that was kept
  double marginBits = 0;     // smallest log2(|P| / estimated rounding error) over the table
  size_t parityStates = 0;   // states of the parity process
  size_t momentsPerRate = 0; // G values the inversion uses at each rate
  // Taken from a checkpoint: the fast implementation keeps whole rates (G
  // and every row), the earlier one G per rate and blocks of rows.
  size_t resumedRates = 0, resumedRows = 0;
};

// The table for opt.numHap haplotypes at every rate of opt.rates. Throws
// ToolError (from whichever thread meets it first) whose record names the
// option at fault as its place where there is one ("--sizes", "--precision",
// "--checkpoint" with the folder as token); the limits of the method itself
// are plain texts.
LdhatTable compute_table(const ComputeOptions& opt, ComputeInfo* info = nullptr, ComputeProgress* progress = nullptr);

// Natural-log probabilities of one particular ordered sample with each of
// `configs` (any counts summing to numHap, monomorphic ones too), row-major
// config x rate. No checkpoint.
std::vector<double> compute_config_logprobs(const ComputeOptions& opt, const std::vector<Config>& configs,
                                            ComputeInfo* info = nullptr);

// Sizes of the computation for n haplotypes, for the documentation and the
// benchmark: parity states, moments used per rate, and the bytes the
// working arrays take at F bits (per thread, G, the transient's vectors and
// the values between the inversion's two transforms, and the shared
// Krawtchouk tables; for the earlier implementation, the G values of all
// rates and per thread a coefficient array).
struct ComputeSize {
  size_t parityStates, moments, configs, bytes;
  int bits;
};
ComputeSize compute_size(int numHap, double theta, size_t numRates, int threads, bool reference = false);

// The fixed-point bits chosen for n haplotypes and theta (by the earlier
// implementation's rule when `reference`).
int default_precision_bits(int numHap, double theta, bool reference = false);

}  // namespace qz
