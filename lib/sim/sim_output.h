// Turns simulated mutations into the data files the analysis reads: the
// sequence file (haplotypes, or unphased diploid genotypes), the locs file
// (positions in kb with 3 decimals) and the truth file of hotspots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "coalescent_sim.h"
#include "ldhat_files.h"
#include "recomb_map.h"
#include "records.h"

namespace qz {

// Sample at the SNPs: positions in thousandths of a kb (the 3 printed
// decimals, strictly increasing) and alleles, row-major haplotype x SNP,
// 0 = ancestral, 1 = derived.
struct SnpData {
  int numHap = 0;
  std::vector<long long> posMilli;
  std::vector<uint8_t> allele;  // numHap x posMilli.size()
  int dropped = 0;              // mutations dropped by position collisions
  size_t num_snp() const { return posMilli.size(); }
  int at(int hap, size_t snp) const { return allele[static_cast<size_t>(hap) * num_snp() + snp]; }
};

// Rounds positions to 3 decimals; a mutation whose rounded position equals
// the previous kept SNP's is dropped (one SNP per 1 bp site), so positions
// strictly increase, and so is one that rounds to 0 (positions are 1-based
// bp in a VCF).
SnpData snps_from_mutations(int numHap, const std::vector<Mutation>& muts);

struct OutputOptions {
  bool genotypes = false;  // pair haplotypes 2k, 2k+1 into individual k
  double missing = 0;      // fraction of characters replaced by '?'
  uint64_t seed = 0;       // for the choice of missing characters
};

// The characters of each sequence: '0'/'1' for haplotypes; for genotypes
// '0' and '1' homozygous, '2' heterozygous; '?' missing.
std::vector<std::string> sequence_rows(const SnpData& data, const OutputOptions& opt);

// The sample as the scan reads it from a VCF: the characters of
// sequence_rows (missing ones at random) at the SNPs polymorphic among the
// calls that are not missing (a SNP whose copies of one allele were all
// masked is no SNP of the sample), positions in kb.
struct ScanSample {
  Sequ raw;
  Loci loci;
};
ScanSample scan_sample(const SnpData& data, const OutputOptions& opt);

// The locs file of the sample's positions (format_locs_milli); the sequence
// file of its rows is format_sites (ldhat_files.h).
std::string format_locs(const SnpData& data, double length);

// Writes the file as a whole (ReplaceFile); throws ToolError "cannot write
// 'PATH': REASON" whose token is the path.
void write_text_file(const std::string& path, const std::string& text);

}  // namespace qz
