// Coalescent with recombination over a region (Hudson's algorithm): each
// lineage carries segments of ancestral material with the set of sample
// haplotypes below it; recombination splits a lineage's material at a point
// drawn along the recombination map, coalescence merges two lineages and
// records a branch for every stretch both carried. Material whose sample set
// becomes the whole sample has reached its most recent common ancestor and
// is dropped. Infinite-sites mutations fall on the recorded branches as a
// Poisson process with rate theta/2 per kb per unit of branch length.
//
// Time is in units of 2N generations (a pair coalesces at rate 1, or 1/size
// in an epoch of relative size `size` of a size history); a rate of
// rho per kb gives a lineage spanning G = integral of rho the recombination
// rate G/2; theta per kb gives theta/2 mutations per kb per lineage.
#pragma once

#include <cstdint>
#include <vector>

#include "recomb_map.h"
#include "size_history.h"

namespace qz {

struct SimParams {
  int numHap = 0;       // haplotypes in the sample, >= 2
  double theta = 0;     // population mutation rate per kb
  // When > 0: exactly this many mutations, at distinct positions of the
  // 1-bp grid (positions rounded to 3 decimals of kb, none at 0), placed
  // uniformly on the total branch length (theta then plays no part), as a
  // fixed number of segregating sites.
  int fixedSites = 0;
  uint64_t seed = 0;
  SizeHistory sizes;    // pairs coalesce at rate 1/size of the epoch
};

// A mutation: position in kb (continuous) and the haplotypes carrying the
// derived allele, as a bitset of ceil(numHap/64) words.
struct Mutation {
  double pos;
  std::vector<uint64_t> carriers;
};

struct SimStats {
  long long recombinations = 0;
  long long coalescences = 0;
  long long branchPieces = 0;
};

// Runs one replicate; mutations come back sorted by position.
std::vector<Mutation> simulate_region(const SimParams& params, const RecombMap& map,
                                      SimStats* stats = nullptr);

}  // namespace qz
