/*
 * Writes the sample as diploid VCF records by handing WriteVcfFile a header and a callback that
 * fills one record per SNP from the character rows. Haplotype rows are read in pairs and genotype
 * rows one by one; either way an individual takes two slots of the call array.
 */
#include "sim_vcf.h"

#include <algorithm>

#include "fail.h"
#include "rng.h"
#include "vcf_calls.h"
#include "vcf_file.h"

namespace qz {

namespace {

// The VCF record calls of sample k at SNP j.
void Calls(const std::vector<std::string>& rows, bool genotypes, int k, size_t j, int32_t* gt) {
  if (genotypes) {
    GenotypeGt(rows[static_cast<size_t>(k)][j], gt);
    return;
  }
  for (int h = 0; h < 2; ++h) gt[h] = HaplotypeGt(rows[static_cast<size_t>(2 * k + h)][j], h);
}

}  // namespace

void write_sim_vcf(const std::string& path, const std::string& chrom, const SnpData& data,
                   const std::vector<std::string>& rows, bool genotypes, double length,
                   uint64_t seed) {
  if (!genotypes && rows.size() % 2 != 0)
    fail("--vcf needs an even number of haplotypes (diploid individuals)");
  VcfHeaderLines header;
  header.source = "quenzar-sim";
  header.contig = chrom;
  // The contig has to reach the last SNP, whose position was rounded separately from the length;
  // without SNPs the floor is 1.
  header.contigLength = std::max<long long>(static_cast<long long>(length * 1000.0 + 0.5),
                                            data.posMilli.empty() ? 1 : data.posMilli.back());
  const int numInd = genotypes ? static_cast<int>(rows.size()) : static_cast<int>(rows.size()) / 2;
  for (int k = 0; k < numInd; ++k) header.samples.push_back("ind" + std::to_string(k + 1));
  Rng rng(mix_seed(seed, 0x76636662));
  const char bases[4] = {'A', 'C', 'G', 'T'};
  WriteVcfFile(path, header, data.num_snp(), [&](size_t j, VcfCallRecord& rec) {
    rec.pos = data.posMilli[j];
    const int ref = static_cast<int>(rng.index(4));
    // The offset from ref is 1, 2 or 3, so ALT differs from REF: ref 3 with a draw of 0 gives (3 +
    // 1) % 4 = 0, the base A.
    const int alt = (ref + 1 + static_cast<int>(rng.index(3))) % 4;
    rec.ref.assign(1, bases[ref]);
    rec.alt.assign(1, bases[alt]);
    rec.gt.resize(2 * static_cast<size_t>(numInd));
    for (int k = 0; k < numInd; ++k) Calls(rows, genotypes, k, j, rec.gt.data() + 2 * k);
  });
}

}  // namespace qz
