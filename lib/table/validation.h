// The validation figures of quenzar-validate: the simulator's statistics
// against their expectations, and the table maker's --from, --simulate and
// --compute against the published tables; each check prints its figures on
// standard output.
#pragma once

#include <string>

namespace qz {

// The simulator: segregating sites, frequency spectrum, LD decay and the LD
// break at a hotspot, over `seeds` replicates.
void check_simulator(int seeds);

// --from: the shared data's lk_n50 derived to 48 against lk_n48 (and to 20
// against lk_n20); says so and does nothing else when dir lacks them.
void check_from(const std::string& dir);

// --simulate for 10 haplotypes (`genealogies` a rate, on `threads` threads)
// against lk_n20 of dir derived to 10.
void check_simulate(const std::string& dir, long long genealogies, int threads);

// --compute against every published table of dir of at most maxN
// haplotypes (or the computed ones in computedDir/lk_nN.txt where present),
// against --simulate at 10 haplotypes and under a size history at 8, and the
// row-sum identities at every rate.
void check_compute(const std::string& dir, const std::string& computedDir, long long genealogies, int threads,
                   int maxN);

}  // namespace qz
