#include "sim_vcf.h"

#include <cstdio>
#include <memory>

#include <htslib/hts.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

#include "atomicfile.h"
#include "fail.h"
#include "hts_handles.h"
#include "rng.h"
#include "vcf_calls.h"

namespace qz {

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The VCF record calls of sample k at SNP j.
void Calls(const std::vector<std::string>& rows, bool genotypes, int k, size_t j, int32_t* gt) {
  if (genotypes) {
    GenotypeGt(rows[static_cast<size_t>(k)][j], gt);
    return;
  }
  for (int h = 0; h < 2; ++h) gt[h] = HaplotypeGt(rows[static_cast<size_t>(2 * k + h)][j], h);
}

std::string WriteVcf(const std::string& file, const char* mode, const std::string& chrom,
                     const SnpData& data, const std::vector<std::string>& rows, bool genotypes,
                     double length, uint64_t seed) {
  HtsFilePtr fp(hts_open(file.c_str(), mode));
  if (!fp) return "cannot open it for writing";
  HtsHeaderPtr hdr(bcf_hdr_init("w"));
  const long long contigLen = std::max<long long>(
      static_cast<long long>(length * 1000.0 + 0.5), data.posMilli.empty() ? 1 : data.posMilli.back());
  const std::string contig = "##contig=<ID=" + chrom + ",length=" + std::to_string(contigLen) + ">";
  if (bcf_hdr_append(hdr.get(), "##source=quenzar-sim") != 0 ||
      bcf_hdr_append(hdr.get(), contig.c_str()) != 0 ||
      bcf_hdr_append(hdr.get(),
                     "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">") != 0)
    return "cannot build the header";
  const int numInd = genotypes ? static_cast<int>(rows.size()) : static_cast<int>(rows.size()) / 2;
  for (int k = 0; k < numInd; ++k)
    if (bcf_hdr_add_sample(hdr.get(), ("ind" + std::to_string(k + 1)).c_str()) != 0)
      return "cannot add the samples";
  if (bcf_hdr_add_sample(hdr.get(), nullptr) != 0 || bcf_hdr_write(fp.get(), hdr.get()) != 0)
    return "cannot write the header";
  HtsRecordPtr rec(bcf_init());
  std::vector<int32_t> gt(2 * static_cast<size_t>(numInd));
  Rng rng(mix_seed(seed, 0x76636662));
  const char bases[4] = {'A', 'C', 'G', 'T'};
  const int rid = bcf_hdr_name2id(hdr.get(), chrom.c_str());
  for (size_t j = 0; j < data.num_snp(); ++j) {
    bcf_clear(rec.get());
    rec->rid = rid;
    rec->pos = data.posMilli[j] - 1;
    const int ref = static_cast<int>(rng.index(4));
    const int alt = (ref + 1 + static_cast<int>(rng.index(3))) % 4;
    const char alleles[4] = {bases[ref], ',', bases[alt], '\0'};
    bcf_update_alleles_str(hdr.get(), rec.get(), alleles);
    for (int k = 0; k < numInd; ++k) Calls(rows, genotypes, k, j, gt.data() + 2 * k);
    if (bcf_update_genotypes(hdr.get(), rec.get(), gt.data(), static_cast<int>(gt.size())) != 0 ||
        bcf_write(fp.get(), hdr.get(), rec.get()) != 0)
      return "cannot write record " + std::to_string(j + 1);
  }
  if (hts_close(fp.release()) != 0) return "cannot finish writing it";
  return "";
}

}  // namespace

void write_sim_vcf(const std::string& path, const std::string& chrom, const SnpData& data,
                   const std::vector<std::string>& rows, bool genotypes, double length,
                   uint64_t seed) {
  if (!genotypes && rows.size() % 2 != 0)
    fail("--vcf needs an even number of haplotypes (diploid individuals)");
  const bool bcf = EndsWith(path, ".bcf");
  const bool gz = EndsWith(path, ".vcf.gz");
  const char* mode = bcf ? "wb" : gz ? "wz" : "w";
  const std::string indexSuffix = bcf ? ".csi" : gz ? ".tbi" : "";
  std::string tmpIndex;
  const std::string reason = ReplaceFileBy(path, [&](const std::string& tmp) {
    std::string r = WriteVcf(tmp, mode, chrom, data, rows, genotypes, length, seed);
    if (!r.empty() || indexSuffix.empty()) return r;
    tmpIndex = tmp + indexSuffix;
    const int built = bcf ? bcf_index_build(tmp.c_str(), 14) : tbx_index_build(tmp.c_str(), 0, &tbx_conf_vcf);
    if (built != 0) {
      std::remove(tmpIndex.c_str());
      return std::string("cannot index it");
    }
    return std::string();
  });
  if (!reason.empty()) {
    if (!tmpIndex.empty()) std::remove(tmpIndex.c_str());
    fail("cannot write '" + path + "': " + reason);
  }
  if (!tmpIndex.empty() && std::rename(tmpIndex.c_str(), (path + indexSuffix).c_str()) != 0) {
    std::remove(tmpIndex.c_str());
    fail("cannot write the index '" + path + indexSuffix + "'");
  }
}

}  // namespace qz
