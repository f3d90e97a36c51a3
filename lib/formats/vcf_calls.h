// The calls of a VCF sample in one place, for the VCF module (vcf_file) and its users.
//
// The codes a call is held in, the characters the analysis reads for them,
// the GT values they are written as, and the rule for a diploid missing call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <htslib/vcf.h>

namespace qz {

// A call slot as a stretch holds it: the allele, or missing, or absent (the
// second slot of a haploid call).
enum CallCode : unsigned char { kCallRef = 0, kCallAlt = 1, kCallMissing = 2, kCallAbsent = 3 };

// The rule for a diploid missing call: "." (one slot read, the second
// absent) in a diploid sample means both alleles are missing.
inline void DiploidMissingRule(unsigned char& second) {
  if (second == kCallAbsent) second = kCallMissing;
}

// The rule over the calls of numSnp SNPs of numSample samples, SNP-major
// (calls[(snp * numSample + sample) * 2 + slot]), for every sample whose
// ploidy is 2.
inline void DiploidMissingRule(std::vector<unsigned char>& calls, size_t numSnp, int numSample,
                               const std::vector<int>& ploidy) {
  for (int i = 0; i < numSample; ++i) {
    if (ploidy[static_cast<size_t>(i)] != 2) continue;
    for (size_t k = 0; k < numSnp; ++k)
      DiploidMissingRule(calls[(k * static_cast<size_t>(numSample) + static_cast<size_t>(i)) * 2 + 1]);
  }
}

// The character of one haplotype's call: '0', '1', or '?' (missing, absent).
inline char AlleleChar(unsigned char a) { return a == kCallRef ? '0' : a == kCallAlt ? '1' : '?'; }

// The character of an individual's two calls as a genotype: '0' or '1'
// homozygous, '2' heterozygous, '?' when either is unknown.
inline char GenotypeChar(unsigned char a, unsigned char b) {
  if (a > kCallAlt || b > kCallAlt) return '?';
  return a != b ? '2' : (a ? '1' : '0');
}

// The GT values of an individual's genotype character ('0', '1', '2' or
// '?'): unphased, '2' as 0/1, '?' as ./.
inline void GenotypeGt(char c, int32_t* gt) {
  if (c == '?') {
    gt[0] = gt[1] = bcf_gt_missing;
  } else if (c == '2') {
    gt[0] = bcf_gt_unphased(0);
    gt[1] = bcf_gt_unphased(1);
  } else {
    gt[0] = gt[1] = bcf_gt_unphased(c - '0');
  }
}

// The GT value of haplotype h (0 or 1) of a phased diploid call from its
// character ('0', '1' or '?').
inline int32_t HaplotypeGt(char c, int h) {
  const int32_t missing = h == 0 ? bcf_gt_missing : (bcf_gt_missing | 1);
  return c == '?' ? missing : (h == 0 ? bcf_gt_unphased(c - '0') : bcf_gt_phased(c - '0'));
}

}  // namespace qz
