// Benchmark of the simulator and of --simulate: prints wall times for the
// reference workload (50 haplotypes over 500 kb at rho 0.5/kb) and the cost
// of one two-locus genealogy for 6, 10 and 12 haplotypes.
#include <chrono>
#include <cstdio>
#include <vector>

#include "coalescent_sim.h"
#include "recomb_map.h"
#include "sim_output.h"
#include "two_locus_mc.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  qz::RecombMap map(500.0, 0.5, {{79, 81, 40}, {209, 211, 20}, {329, 331, 60}, {439, 441, 30}});
  for (int rep = 0; rep < 3; ++rep) {
    auto t0 = std::chrono::steady_clock::now();
    qz::SimParams p;
    p.numHap = 50;
    p.theta = 1.0;
    p.seed = 100 + static_cast<uint64_t>(rep);
    qz::SimStats st;
    std::vector<qz::Mutation> m = qz::simulate_region(p, map, &st);
    qz::SnpData d = qz::snps_from_mutations(p.numHap, m);
    std::printf("sim n=50 500kb rho=0.5/kb theta=1/kb seed %d: %.3f s, %zu SNPs, %lld recombinations, %lld branch pieces\n",
                rep, seconds_since(t0), d.num_snp(), st.recombinations, st.branchPieces);
  }
  for (int n : {6, 10, 12}) {
    auto t0 = std::chrono::steady_clock::now();
    qz::McOptions o;
    o.numHap = n;
    o.rates = {0.0, 10.0, 101.0};
    o.genealogies = 2000;
    o.threads = 1;
    qz::simulate_table(o);
    double s = seconds_since(t0);
    std::printf("two-locus Monte Carlo n=%d: %.1f us per genealogy (one thread)\n", n, s / 6000 * 1e6);
  }
  return 0;
}
