// quenzar-sim: simulates a sample under the coalescent with recombination
// and writes the sequence, locs and truth files.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli_util.h"
#include "coalescent_sim.h"
#include "fail.h"
#include "history_options.h"
#include "parse_util.h"
#include "recomb_map.h"
#include "rng.h"
#include "sim_output.h"
#include "sim_vcf.h"

namespace {

const char* kUsage =
    "usage: quenzar-sim -n HAPLOTYPES --length KB --theta PER_KB -o DIR [options]\n"
    "\n"
    "Simulates HAPLOTYPES sampled haplotypes over a region of KB kb under the\n"
    "coalescent with recombination and infinite-sites mutation, and writes\n"
    "DIR/sites.txt (sequence file), DIR/locs.txt (positions in kb, 3 decimals)\n"
    "and DIR/truth.txt (the hotspots: start kb, end kb, rate per kb).\n"
    "\n"
    "options:\n"
    "  -n N              haplotypes in the sample (>= 2; even with --genotypes)\n"
    "  --length KB       region length in kb\n"
    "  --theta T         population mutation rate per kb (4N mu per kb); with a\n"
    "                    history file and --mu, 4 N0 mu per kb by default\n"
    "  --segsites S      exactly S SNPs at distinct positions, placed uniformly on\n"
    "                    the genealogies' total branch length (as ms -s); --theta\n"
    "                    is then not needed\n"
    "  --rho R           background population recombination rate per kb\n"
    "                    (4N r per kb; default 0.5)\n"
    "  --hotspot S,E,R   a hotspot from S to E kb with rate R per kb inside\n"
    "                    (replaces the background there); may be repeated\n"
    "  --map FILE        hotspots from FILE, one a line: start end rate\n"
    "                    (the truth-file layout; '#' starts a comment line)\n"
    "  --seed S          seed of the random numbers (default 1); the same seed\n"
    "                    and options give the same files\n"
    "  --genotypes       write unphased genotypes: haplotypes 2k and 2k+1 form\n"
    "                    individual k; ploidy flag 2, '0'/'1' homozygous,\n"
    "                    '2' heterozygous\n"
    "  --missing F       replace a fraction F of the characters by '?'\n"
    "  -o DIR            output folder (created if needed)\n"
    "  --vcf FILE        also write the sample as a VCF: .vcf, .vcf.gz (bgzipped,\n"
    "                    with a .tbi index) or .bcf (with a .csi index); sample k\n"
    "                    is haplotypes 2k-1 and 2k (phased calls, or unphased\n"
    "                    with --genotypes), missing characters are '.', positions\n"
    "                    are the locs file's in bp (needs an even -n)\n"
    "  --chrom NAME      the VCF's chromosome name (default sim)\n"
    "\n"
    "size history (one of the forms; see tools/README.md):\n"
    QZ_HISTORY_USAGE
    "\n"
    "Positions are rounded to 3 decimals (1 bp); a mutation that lands on the\n"
    "same rounded position as the SNP before it is dropped, so positions\n"
    "strictly increase (the number dropped is reported).\n";

int run(int argc, char** argv) {
  long long n = 0;
  double length = -1, theta = -1, rho = 0.5, missing = 0;
  uint64_t seed = 1;
  bool genotypes = false;
  long long segsites = 0;
  std::string outDir, vcf, chrom = "sim";
  std::vector<qz::Hotspot> hotspots;
  qz::HistoryArgs historyArgs;
  bool thetaGiven = false;
  int status = 0;
  std::vector<qz::ToolOption> options = {
      {{"-n"}, true, [&](const std::string& v) { n = qz::parse_int(v, "-n"); }},
      {{"--length"}, true, [&](const std::string& v) { length = qz::parse_double(v, "--length"); }},
      {{"--theta"}, true,
       [&](const std::string& v) {
         theta = qz::parse_double(v, "--theta");
         thetaGiven = true;
       }},
      {{"--rho"}, true, [&](const std::string& v) { rho = qz::parse_double(v, "--rho"); }},
      {{"--hotspot"}, true, [&](const std::string& v) { hotspots.push_back(qz::parse_hotspot(v)); }},
      {{"--map"}, true,
       [&](const std::string& v) {
         for (const qz::Hotspot& h : qz::read_hotspot_file(v)) hotspots.push_back(h);
       }},
      {{"--seed"}, true, [&](const std::string& v) { seed = qz::parse_seed(v, "--seed"); }},
      {{"--genotypes"}, false, [&](const std::string&) { genotypes = true; }},
      {{"--missing"}, true, [&](const std::string& v) { missing = qz::parse_double(v, "--missing"); }},
      {{"-o"}, true, [&](const std::string& v) { outDir = v; }},
      {{"--vcf"}, true, [&](const std::string& v) { vcf = v; }},
      {{"--segsites"}, true, [&](const std::string& v) { segsites = qz::parse_int(v, "--segsites"); }},
      {{"--chrom"}, true, [&](const std::string& v) { chrom = v; }},
  };
  for (qz::ToolOption& o : qz::history_tool_options(historyArgs)) options.push_back(o);
  if (!qz::ReadToolOptions(argc, argv, options, kUsage, status)) return status;
  const qz::GivenHistory given = qz::resolve_history(historyArgs);
  if (segsites == 0 || thetaGiven) theta = qz::theta_under_history(given, thetaGiven, theta, 1000, "--theta");
  if (n < 2 || n > 100000) qz::fail("-n must be a number of haplotypes from 2 to 100000");
  if (genotypes && n % 2 != 0) qz::fail("--genotypes needs an even -n");
  if (length <= 0) qz::fail("--length must be given as a positive number of kb");
  if (segsites < 0 || segsites > 100000000) qz::fail("--segsites must be a number of SNPs >= 0");
  if (segsites > 0 && theta < 0) theta = 0;
  if (theta < 0) qz::fail("--theta must be given as a number >= 0 per kb");
  if (rho < 0) qz::fail("--rho must be >= 0");
  if (!(missing >= 0 && missing < 1)) qz::fail("--missing must lie in [0, 1)");
  if (outDir.empty()) qz::fail("-o DIR is required");
  if (!vcf.empty() && n % 2 != 0) qz::fail("--vcf needs an even -n (diploid individuals)");
  if (chrom.empty() || chrom.find_first_of(" \t\n:,") != std::string::npos)
    qz::fail("--chrom must be a name without blanks, ':' or ','");
  qz::RecombMap map(length, rho, hotspots);

  qz::SimParams p;
  p.numHap = static_cast<int>(n);
  p.theta = theta;
  p.fixedSites = static_cast<int>(segsites);
  p.seed = qz::mix_seed(seed, 1);
  p.sizes = given.history;
  qz::SimStats stats;
  std::vector<qz::Mutation> muts = qz::simulate_region(p, map, &stats);
  qz::SnpData data = qz::snps_from_mutations(p.numHap, muts);
  qz::OutputOptions oo;
  oo.genotypes = genotypes;
  oo.missing = missing;
  oo.seed = qz::mix_seed(seed, 2);
  std::vector<std::string> rows = qz::sequence_rows(data, oo);

  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (ec) qz::fail("cannot create folder '" + outDir + "': " + ec.message());
  qz::write_text_file(outDir + "/sites.txt", qz::format_sites(rows, genotypes));
  qz::write_text_file(outDir + "/locs.txt", qz::format_locs(data, length));
  qz::write_text_file(outDir + "/truth.txt", qz::format_hotspots(map.hotspots()));
  if (!vcf.empty()) qz::write_sim_vcf(vcf, chrom, data, rows, genotypes, length, qz::mix_seed(seed, 3));
  std::cout << "quenzar-sim: " << n << " haplotypes, " << data.num_snp() << " SNPs over " << length << " kb ("
            << data.dropped << " mutations dropped on position collisions, " << stats.recombinations
            << " recombinations); wrote " << outDir << "/sites.txt, locs.txt, truth.txt\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return qz::ToolMain("quenzar-sim", [&]() { return run(argc, argv); });
}
