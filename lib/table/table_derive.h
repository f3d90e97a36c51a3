// Deriving a lookup table for fewer haplotypes from one for more.
//
// A row holds the log-probability of one particular sample with the row's
// counts, so the probability of a sample of m-1 haplotypes is the sum over
// the four kinds (00, 10, 01, 11) of one more haplotype of the probabilities
// of the m-haplotype samples it extends to. Adding a haplotype never makes a
// SNP monomorphic, so every configuration needed is a row of the m table
// (both SNPs polymorphic) and the step is exact for tables of unconditional
// probabilities, which is what the published tables hold (the probabilities
// over all samples sum to the chance that both sites segregate, not to 1).
// A table conditioned on both sites segregating could not be derived this
// way without the chance that a site stops segregating when a haplotype is
// removed, which needs the monomorphic likelihoods no table holds.
#pragma once

#include "lk_table.h"

namespace qz {

// One step: from a table for m haplotypes to m-1, by log-sum-exp with the
// largest term factored out.
LdhatTable derive_one_fewer(const LdhatTable& from);
// Repeats derive_one_fewer down to `numHap` (2 <= numHap <= from.numHap()).
// theta, the size history and whether it was recorded are from's.
LdhatTable derive_table(const LdhatTable& from, int numHap);
// The same, using up `from`: each step replaces the one before, so that no
// more than two tables are held at once.
LdhatTable derive_table(LdhatTable&& from, int numHap);

}  // namespace qz
