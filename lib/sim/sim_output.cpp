/*
 * Converts the simulator's mutation list into the forms that are written or scanned.
 * snps_from_mutations fixes positions as integer thousandths of a kb and unpacks the carrier
 * bitsets into a matrix; sequence_rows turns that matrix into characters and masks some of them;
 * scan_sample takes those rows and keeps the columns where both alleles still show. Masking
 * depends on the seed in the options alone, so the same data and options give the same rows in
 * both functions.
 */
#include "sim_output.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "atomicfile.h"
#include "fail.h"
#include "rng.h"

namespace qz {

SnpData snps_from_mutations(int numHap, const std::vector<Mutation>& muts) {
  SnpData d;
  d.numHap = numHap;
  std::vector<size_t> kept;
  for (size_t m = 0; m < muts.size(); ++m) {
    // Positions 1.2341 and 1.2344 both round to 1234, so the second is counted as dropped. The
    // list must come sorted by position, since a mutation lying before the last kept SNP is
    // dropped as well.
    long long p = std::llround(muts[m].pos * 1000.0);
    // Positions are 1-based bp: one that rounds to 0 has no place either.
    if (p <= 0 || (!d.posMilli.empty() && p <= d.posMilli.back())) {
      ++d.dropped;
      continue;
    }
    d.posMilli.push_back(p);
    kept.push_back(m);
  }
  size_t s = kept.size();
  d.allele.assign(static_cast<size_t>(numHap) * s, 0);
  for (size_t k = 0; k < s; ++k) {
    // Bit h % 64 of word h / 64 tells whether haplotype h carries the mutation: haplotype 70 is
    // bit 6 of word 1. A kept mutation needs enough words for numHap bits.
    const std::vector<uint64_t>& c = muts[kept[k]].carriers;
    for (int h = 0; h < numHap; ++h)
      d.allele[static_cast<size_t>(h) * s + k] = static_cast<uint8_t>((c[static_cast<size_t>(h / 64)] >> (h % 64)) & 1);
  }
  return d;
}

std::vector<std::string> sequence_rows(const SnpData& data, const OutputOptions& opt) {
  if (opt.genotypes && data.numHap % 2 != 0) fail("genotypes need an even number of haplotypes");
  if (!(opt.missing >= 0 && opt.missing < 1)) fail("the missing fraction must lie in [0, 1)");
  size_t s = data.num_snp();
  std::vector<std::string> rows;
  if (opt.genotypes) {
    for (int k = 0; k < data.numHap / 2; ++k) {
      std::string r(s, '0');
      for (size_t j = 0; j < s; ++j) {
        int a = data.at(2 * k, j), b = data.at(2 * k + 1, j);
        r[j] = a != b ? '2' : (a ? '1' : '0');
      }
      rows.push_back(r);
    }
  } else {
    for (int h = 0; h < data.numHap; ++h) {
      std::string r(s, '0');
      for (size_t j = 0; j < s; ++j) r[j] = data.at(h, j) ? '1' : '0';
      rows.push_back(r);
    }
  }
  if (opt.missing > 0) {
    Rng rng(mix_seed(opt.seed, 0x6d697373));
    for (std::string& r : rows)
      for (char& c : r)
        if (rng.bernoulli(opt.missing)) c = '?';
  }
  return rows;
}

ScanSample scan_sample(const SnpData& data, const OutputOptions& opt) {
  const std::vector<std::string> rows = sequence_rows(data, opt);
  std::vector<size_t> keep;
  for (size_t j = 0; j < data.num_snp(); ++j) {
    bool zero = false, one = false;
    for (const std::string& r : rows) {
      const char c = r[j];
      // A heterozygote shows both alleles, so a single '2' makes the SNP polymorphic; '?' counts
      // for neither.
      zero = zero || c == '0' || c == '2';
      one = one || c == '1' || c == '2';
    }
    if (zero && one) keep.push_back(j);
  }
  ScanSample s;
  s.raw.numSeq = static_cast<int>(rows.size());
  s.raw.numSnp = static_cast<int>(keep.size());
  s.raw.ploidy = opt.genotypes ? 2 : 1;
  s.raw.seq.reserve(rows.size() * keep.size());
  for (const std::string& r : rows)
    for (size_t j : keep) s.raw.seq.push_back(r[j]);
  s.loci.numSnp = s.raw.numSnp;
  for (size_t j : keep) s.loci.pos.push_back(static_cast<double>(data.posMilli[j]) / 1000.0);
  return s;
}

std::string format_locs(const SnpData& data, double length) {
  return format_locs_milli(data.posMilli, length);
}

void write_text_file(const std::string& path, const std::string& text) {
  const std::string reason = ReplaceFile(path, text);
  if (!reason.empty()) {
    fail(NamedFileError(path, "cannot write '" + path + "': " + reason));
  }
}

}  // namespace qz
