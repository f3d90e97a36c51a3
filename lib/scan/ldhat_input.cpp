/*
 * Transposes what the two readers return, stored sequence by sequence, into a Stretch whose calls
 * run site by site with two alleles per sample, then fills the coordinates. After a failure on a
 * '2', s is left partly filled.
 */
#include "ldhat_input.h"

#include <algorithm>
#include <cmath>

#include "ldhat_files.h"
#include "readfile.h"
#include "records.h"
#include "vcf_calls.h"

namespace qz {

bool ReadLdhatStretch(const std::string& sites, const std::string& locs, const std::string& chrom,
                      int tableHap, Stretch& s, std::vector<std::string>& names, Error& error) {
  Sequ raw;
  Loci loci;
  QuietFailure failure;
  if (!ReadDataFilesQuietly(sites, locs, "quenzar-scan", raw, loci, failure)) {
    error = QuietReaderError(failure);
    return false;
  }
  s = Stretch();
  s.chrom = chrom;
  s.genotypeFlag = raw.ploidy == 2;
  s.numSample = raw.numSeq;
  s.ploidy.assign(static_cast<size_t>(raw.numSeq), s.genotypeFlag ? 2 : 1);
  const int held = s.genotypeFlag ? 2 * raw.numSeq : raw.numSeq;
  // Genotypes use up two haplotypes each, so the size is made even: 7 asked of 10 genotypes gives
  // min(7, 20) = 7, then 6.
  s.tableHap = std::min(tableHap, held);
  if (s.genotypeFlag) s.tableHap -= s.tableHap % 2;
  names.clear();
  for (int q = 0; q < raw.numSeq; ++q) names.push_back("sequence " + std::to_string(q + 1));
  s.calls.resize(static_cast<size_t>(raw.numSnp) * raw.numSeq * 2);
  for (int k = 0; k < raw.numSnp; ++k) {
    for (int q = 0; q < raw.numSeq; ++q) {
      const int ch = raw.seq[static_cast<size_t>(q) * raw.numSnp + k];
      // A character other than 0, 1 or 2 stays missing.
      unsigned char a = kCallMissing, b = kCallMissing;
      if (ch == '0') a = b = kCallRef;
      if (ch == '1') a = b = kCallAlt;
      if (ch == '2') {
        if (!s.genotypeFlag) {
          error = FileError(sites, "'2' among haplotypes; haplotype characters are 0, 1 and ?");
          error.place = "sequence " + std::to_string(q + 1) + ", site " + std::to_string(k + 1);
          error.token = "2";
          error.join = Error::Join::kColon;
          return false;
        }
        a = kCallRef;
        b = kCallAlt;
      }
      // With 3 sequences, site k = 1 of sequence q = 2 starts at (1 * 3 + 2) * 2 = 10.
      unsigned char* c = s.calls.data() + (static_cast<size_t>(k) * raw.numSeq + q) * 2;
      c[0] = a;
      c[1] = s.genotypeFlag ? b : static_cast<unsigned char>(kCallAbsent);
    }
  }
  s.kb = loci.pos;
  // Kilobases become whole base pairs, 2.3456 to 2346, while s.kb keeps the unrounded values.
  for (double x : loci.pos) s.pos.push_back(std::llround(x * 1000.0));
  s.recordPos = s.pos;
  s.counts.read = raw.numSnp;
  s.counts.kept = raw.numSnp;
  // The span starts at 1 unless the first position is lower; without sites it is the empty range 1
  // to 0.
  s.from = s.pos.empty() ? 1 : std::min<long long>(1, s.pos.front());
  s.to = s.pos.empty() ? 0 : s.pos.back();
  return true;
}

}  // namespace qz
