// The simulated sample as a VCF, written through the VCF module (vcf_file).
//
// The same SNPs, positions and characters as the sequence and locs files,
// for tests and examples of the chromosome scan.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim_output.h"

namespace qz {

// Writes path as VCF (.vcf), bgzipped VCF (.vcf.gz, with a .tbi index) or BCF
// (.bcf, with a .csi index), by its ending. Sample k is the diploid
// individual of haplotypes 2k and 2k+1 ("ind1", "ind2", ...). rows are the
// sequence rows of sequence_rows: haplotypes give phased calls ("0|1"),
// genotypes ("0", "1", "2") unphased ones ("0/0", "1/1", "0/1"); a missing
// character is ".". The position of SNP j is posMilli[j] bp, so that the
// scan's kb (bp / 1000) equal the locs file's. REF and ALT are two distinct
// bases drawn from seed. The file and its index are written under
// temporary names and renamed when complete. Throws ToolError.
void write_sim_vcf(const std::string& path, const std::string& chrom, const SnpData& data,
                   const std::vector<std::string>& rows, bool genotypes, double length,
                   uint64_t seed);

}  // namespace qz
