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
  qz::OptionTable table;
  table.head =
      "usage: quenzar-sim -n HAPLOTYPES --length KB --theta PER_KB -o DIR [options]\n"
      "\n"
      "Simulates HAPLOTYPES sampled haplotypes over a region of KB kb under the\n"
      "coalescent with recombination and infinite-sites mutation, and writes\n"
      "DIR/sites.txt (sequence file), DIR/locs.txt (positions in kb, 3 decimals)\n"
      "and DIR/truth.txt (the hotspots: start kb, end kb, rate per kb).\n"
      "\n"
      "options:\n";
  table.tail =
      "\n"
      "Positions are rounded to 3 decimals (1 bp); a mutation that lands on the\n"
      "same rounded position as the SNP before it is dropped, so positions\n"
      "strictly increase (the number dropped is reported).\n";
  table.options = {
      qz::IntOption({"-n"}, "N", n)
          .Min(2)
          .Max(100000)
          .Outside("-n must be a number of haplotypes from 2 to 100000")
          .Required("-n must be a number of haplotypes from 2 to 100000")
          .Help("haplotypes in the sample (>= 2; even with --genotypes)"),
      qz::RealOption({"--length"}, "KB", length)
          .Above(0)
          .Outside("--length must be given as a positive number of kb")
          .Required("--length must be given as a positive number of kb")
          .Help("region length in kb"),
      qz::RealOption({"--theta"}, "T",
                     [&](double v) {
                       theta = v;
                       thetaGiven = true;
                     })
          .Help("population mutation rate per kb (4N mu per kb); with a history file and --mu, 4 N0 mu per kb "
                "by default"),
      qz::IntOption({"--segsites"}, "S", segsites)
          .Min(0)
          .Max(100000000)
          .Outside("--segsites must be a number of SNPs >= 0")
          .Help("exactly S SNPs at distinct positions, placed uniformly on the genealogies' total branch length "
                "(as ms -s); --theta is then not needed"),
      qz::RealOption({"--rho"}, "R", rho)
          .Min(0)
          .Help("background population recombination rate per kb (4N r per kb)")
          .Default("0.5"),
      qz::TextOption({"--hotspot"}, "S,E,R",
                     [&](const std::string& v) { hotspots.push_back(qz::parse_hotspot(v)); })
          .Help("a hotspot from S to E kb with rate R per kb inside (replaces the background there); may be "
                "repeated"),
      qz::TextOption({"--map"}, "FILE",
                     [&](const std::string& v) {
                       for (const qz::Hotspot& h : qz::read_hotspot_file(v)) hotspots.push_back(h);
                     })
          .Help("hotspots from FILE, one a line: start end rate (the truth-file layout; '#' starts a comment "
                "line)"),
      qz::SeedOption({"--seed"}, "S", seed)
          .Help("seed of the random numbers; the same seed and options give the same files")
          .Default("1"),
      qz::FlagOption({"--genotypes"}, genotypes)
          .Help("write unphased genotypes: haplotypes 2k and 2k+1 form individual k; ploidy flag 2, '0'/'1' "
                "homozygous, '2' heterozygous"),
      qz::RealOption({"--missing"}, "F", missing)
          .Min(0)
          .Below(1)
          .Help("replace a fraction F of the characters by '?'"),
      qz::TextOption({"-o"}, "DIR", outDir)
          .Required("-o DIR is required")
          .Help("output folder (created if needed)"),
      qz::TextOption({"--vcf"}, "FILE", vcf)
          .Help("also write the sample as a VCF: .vcf, .vcf.gz (bgzipped, with a .tbi index) or .bcf (with a "
                ".csi index); sample k is haplotypes 2k-1 and 2k (phased calls, or unphased with --genotypes), "
                "missing characters are '.', positions are the locs file's in bp (needs an even -n)"),
      qz::TextOption({"--chrom"}, "NAME", chrom)
          .Accept([](const std::string& v) { return !v.empty() && v.find_first_of(" \t\n:,") == std::string::npos; })
          .Refuse("--chrom must be a name without blanks, ':' or ','")
          .Help("the VCF's chromosome name")
          .Default("sim"),
      qz::Section("\nsize history (one of the forms; see tools/README.md):"),
  };
  for (qz::ToolOption& o : table.options) {
    if (!o.isOption()) continue;
    const std::string& name = o.names[0];
    o.Group(name == "-o" || name == "--vcf" || name == "--chrom" ? "output" : "simulation");
  }
  for (qz::ToolOption& o : qz::history_tool_options(historyArgs)) table.options.push_back(o);
  if (!qz::ReadOptions(table, argc, argv, 1, status)) return status;
  const qz::GivenHistory given = qz::resolve_history(historyArgs);
  if (segsites == 0 || thetaGiven) theta = qz::theta_under_history(given, thetaGiven, theta, 1000, "--theta");
  if (genotypes && n % 2 != 0) qz::fail(qz::OptionError("-n", std::to_string(n), "--genotypes needs an even -n"));
  if (segsites > 0 && theta < 0) theta = 0;
  if (theta < 0) qz::fail(qz::OptionError("--theta", "", "--theta must be given as a number >= 0 per kb"));
  if (!vcf.empty() && n % 2 != 0)
    qz::fail(qz::OptionError("-n", std::to_string(n), "--vcf needs an even -n (diploid individuals)"));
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
  if (ec) qz::fail(qz::OptionError("-o", outDir, "cannot create folder '" + outDir + "': " + ec.message()));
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
