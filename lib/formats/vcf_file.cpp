/*
 * Carries genotype calls between VCF or BCF files and plain structs through htslib. For reading,
 * OpenVcf fills the file and header handles that the other functions take, and the caller passes
 * each record it has read to CallReader, which turns GT values into call codes. Reading reports a
 * failure through an Error and the return value, while writing throws. A written file gets its
 * records first and its index second, both under temporary names, and the index is renamed last,
 * once the data file is in place.
 */
#include "vcf_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/hts_log.h>
#include <htslib/tbx.h>
#include <htslib/vcf.h>

#include "atomicfile.h"
#include "fail.h"

namespace qz {

bool OpenVcf(const std::string& file, HtsFilePtr& fp, HtsHeaderPtr& hdr, Error& error) {
  // Cleared so that a failure that sets no errno is not explained by an older one; ENOENT then
  // stands in.
  errno = 0;
  fp.reset(hts_open(file.c_str(), "r"));
  if (!fp) {
    error = FileError(file, std::string("cannot open it: ") + std::strerror(errno ? errno : ENOENT));
    return false;
  }
  const htsFormat* fmt = hts_get_format(fp.get());
  if (fmt->format != vcf && fmt->format != bcf) {
    // The description is allocated by htslib and may be null, so it is copied into the message
    // before it is freed.
    char* what = hts_format_description(fmt);
    error = FileError(file, std::string("not a VCF or BCF file (") + (what ? what : "unknown format") + ")");
    free(what);
    return false;
  }
  // bgzf_check_EOF answers 0 when the block is absent; its other values, as for a stream that
  // cannot seek, let the file through.
  if (fmt->compression == bgzf && bgzf_check_EOF(hts_get_bgzfp(fp.get())) == 0) {
    error = FileError(file, "the file is truncated: its bgzip end-of-file block is missing");
    return false;
  }
  hdr.reset(bcf_hdr_read(fp.get()));
  if (!hdr) {
    error = FileError(file, "cannot read the VCF header");
    return false;
  }
  return true;
}

Error RecordError(const std::string& file, const std::string& chrom, long long pos, const std::string& text,
                  const std::string& token) {
  Error e;
  e.file = file;
  e.place = chrom + ":" + std::to_string(pos);
  e.token = token;
  e.text = text;
  e.join = Error::Join::kColon;
  return e;
}

bool HasGenotypeField(const bcf_hdr_t* hdr) {
  // FILTER, INFO and FORMAT share one dictionary of IDs, so GT may have an id from an INFO line
  // alone; the second test asks for a FORMAT definition.
  const int gt = bcf_hdr_id2int(hdr, BCF_DT_ID, "GT");
  return gt >= 0 && bcf_hdr_idinfo_exists(hdr, BCF_HL_FMT, gt);
}

std::vector<std::string> VcfSamples(const bcf_hdr_t* hdr) {
  std::vector<std::string> names;
  for (int i = 0; i < bcf_hdr_nsamples(hdr); ++i) names.push_back(hdr->samples[i]);
  return names;
}

long long ContigLength(const bcf_hdr_t* hdr, const std::string& chrom) {
  const int rid = bcf_hdr_name2id(hdr, chrom.c_str());
  if (rid >= 0 && hdr->id[BCF_DT_CTG][rid].val) return hdr->id[BCF_DT_CTG][rid].val->info[0];
  return 0;
}

bool IndexedChromosomes(const std::string& file, htsFile* fp, bcf_hdr_t* hdr,
                        std::vector<std::string>& names) {
  // Emptied before the index is tried, so that after a false result ListChromosomes can append the
  // names it reads itself.
  names.clear();
  if (hts_get_format(fp)->format == bcf) {
    hts_idx_t* idx = bcf_index_load3(file.c_str(), nullptr, HTS_IDX_SILENT_FAIL);
    if (!idx) return false;
    int n = 0;
    const char** seq = bcf_index_seqnames(idx, hdr, &n);
    // The strings belong to the header, so they are copied and the array alone is freed.
    for (int i = 0; i < n; ++i) names.push_back(seq[i]);
    free(seq);
    hts_idx_destroy(idx);
    return true;
  }
  tbx_t* tbx = tbx_index_load3(file.c_str(), nullptr, HTS_IDX_SILENT_FAIL);
  if (!tbx) return false;
  int n = 0;
  const char** seq = tbx_seqnames(tbx, &n);
  // These strings belong to the tabix index: they must be copied before tbx_destroy.
  for (int i = 0; i < n; ++i) names.push_back(seq[i]);
  free(seq);
  tbx_destroy(tbx);
  return true;
}

bool ListChromosomes(const std::string& file, std::vector<std::string>& names, Error& error) {
  hts_set_log_level(HTS_LOG_OFF);
  HtsFilePtr fp;
  HtsHeaderPtr hdr;
  if (!OpenVcf(file, fp, hdr, error)) return false;
  if (IndexedChromosomes(file, fp.get(), hdr.get(), names)) return true;
  HtsRecordPtr rec(bcf_init());
  int r;
  while ((r = bcf_read(fp.get(), hdr.get(), rec.get())) == 0) {
    const std::string name = bcf_seqname_safe(hdr.get(), rec.get());
    // Compares with the last name alone, so it relies on records grouped by chromosome: records on
    // 1, 1, 2 give 1, 2.
    if (names.empty() || names.back() != name) names.push_back(name);
  }
  // bcf_read ends with -1 at the end of the file and with a lower value on an error.
  if (r < -1) {
    error = FileError(file, "a record cannot be read (a damaged or truncated file)");
    return false;
  }
  return true;
}

// htslib allocates the buffer with the C allocator, hence free; it is null, which free accepts,
// when Read never filled it.
CallReader::~CallReader() { free(gt_); }

CallReader::Result CallReader::Read(const bcf_hdr_t* hdr, bcf1_t* rec, const std::string& file,
                                    RecordCalls& out, Error& error) {
  // Fills error and gives kFailed in one step; htslib positions are 0-based, so 1 is added for the
  // message.
  auto refuse = [&](const std::string& text, const std::string& token = "") {
    error = RecordError(file, bcf_seqname_safe(hdr, rec), rec->pos + 1, text, token);
    return kFailed;
  };
  // htslib ends the process when a GT field is stored as anything but
  // integers (a damaged BCF, or a FORMAT column it could not parse):
  // refuse such a record before asking for its genotypes.
  bcf_unpack(rec, BCF_UN_FMT);
  // A record without GT has no entry here and goes on to bcf_get_genotypes, which answers -3 for
  // it.
  if (const bcf_fmt_t* f = bcf_get_fmt(hdr, rec, "GT")) {
    if (f->type != BCF_BT_INT8 && f->type != BCF_BT_INT16 && f->type != BCF_BT_INT32) {
      return refuse("the GT field cannot be read as genotypes (a damaged FORMAT column)");
    }
  }
  const int n = bcf_get_genotypes(hdr, rec, &gt_, &mgt_);
  if (n == -1 || n == -3) return kNoGenotypes;  // GT not in the header, or not in this record
  if (n <= 0) return refuse("the GT field cannot be read");
  const int numSample = bcf_hdr_nsamples(hdr);
  // htslib pads every sample to the longest call of the record: 3 samples with 6 values have width
  // 2, even if one of them is haploid.
  const int width = n / numSample;
  // Cleared after the checks above, so with kNoGenotypes out still holds the calls of an earlier
  // record; use it after kRead alone.
  out.calls.clear();
  out.ploidy.clear();
  out.phased.clear();
  for (int i = 0; i < numSample; ++i) {
    const int32_t* g = gt_ + static_cast<size_t>(i) * width;
    // A shorter call is filled up with the vector-end value, so a haploid "1" in a record of width
    // 2 counts as ploidy 1.
    int ploidy = 0;
    while (ploidy < width && g[ploidy] != bcf_int32_vector_end) ++ploidy;
    if (ploidy > 2)
      return refuse(std::string("sample ") + hdr->samples[i] + " has a call of ploidy " +
                    std::to_string(ploidy) + "; only haploid and diploid calls can be analysed");
    unsigned char slot[2] = {kCallAbsent, kCallAbsent};
    bool known = false;
    for (int k = 0; k < ploidy; ++k) {
      if (bcf_gt_is_missing(g[k])) {
        slot[k] = kCallMissing;
        continue;
      }
      const int a = bcf_gt_allele(g[k]);
      if (a < 0 || a > 1)
        return refuse(std::string("sample ") + hdr->samples[i] + " has allele " + std::to_string(a) +
                          " in a record with two alleles",
                      std::to_string(a));
      slot[k] = static_cast<unsigned char>(a);
      known = true;
    }
    // A call without any value becomes missing and absent, the same pair that a lone "." gives.
    if (ploidy == 0) slot[0] = kCallMissing;
    out.calls.push_back(slot[0]);
    out.calls.push_back(slot[1]);
    // "0/." keeps ploidy 2, since one allele is known, while "./." and "." give 0.
    out.ploidy.push_back(known ? ploidy : 0);
    // The phase bit is read from the second value, the one after the separator: "0|1" gives 1 and
    // "0/1" gives 0.
    out.phased.push_back(ploidy == 2 && bcf_gt_is_phased(g[1]) ? 1 : 0);
  }
  return kRead;
}

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  // The size test comes first because the unsigned subtraction would wrap for a string shorter
  // than tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Writes the file at file in htslib's mode; "" or what went wrong.
std::string WriteRecords(const std::string& file, const char* mode, const VcfHeaderLines& header,
                         size_t numRecords, const std::function<void(size_t, VcfCallRecord&)>& fill) {
  HtsFilePtr fp(hts_open(file.c_str(), mode));
  if (!fp) return "cannot open it for writing";
  HtsHeaderPtr hdr(bcf_hdr_init("w"));
  const std::string source = "##source=" + header.source;
  const std::string contig =
      "##contig=<ID=" + header.contig + ",length=" + std::to_string(header.contigLength) + ">";
  // The contig and GT must be defined before the records: the lookup of rid and
  // bcf_update_genotypes both resolve names through this header.
  if (bcf_hdr_append(hdr.get(), source.c_str()) != 0 || bcf_hdr_append(hdr.get(), contig.c_str()) != 0 ||
      bcf_hdr_append(hdr.get(), "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">") != 0)
    return "cannot build the header";
  for (const std::string& name : header.samples)
    if (bcf_hdr_add_sample(hdr.get(), name.c_str()) != 0) return "cannot add the samples";
  if (bcf_hdr_add_sample(hdr.get(), nullptr) != 0 || bcf_hdr_write(fp.get(), hdr.get()) != 0)
    return "cannot write the header";
  HtsRecordPtr rec(bcf_init());
  VcfCallRecord r;
  const int rid = bcf_hdr_name2id(hdr.get(), header.contig.c_str());
  for (size_t j = 0; j < numRecords; ++j) {
    fill(j, r);
    // The htslib record is cleared each time, but r keeps its old values, so fill must set
    // whatever differs from the record before.
    bcf_clear(rec.get());
    rec->rid = rid;
    rec->pos = r.pos - 1;
    const std::string alleles = r.ref + "," + r.alt;
    bcf_update_alleles_str(hdr.get(), rec.get(), alleles.c_str());
    if (bcf_update_genotypes(hdr.get(), rec.get(), r.gt.data(), static_cast<int>(r.gt.size())) != 0 ||
        bcf_write(fp.get(), hdr.get(), rec.get()) != 0)
      return "cannot write record " + std::to_string(j + 1);
  }
  // Closing flushes the last data, so a full disk may show here first. release keeps the handle
  // from closing the file a second time.
  if (hts_close(fp.release()) != 0) return "cannot finish writing it";
  return "";
}

}  // namespace

void WriteVcfFile(const std::string& path, const VcfHeaderLines& header, size_t numRecords,
                  const std::function<void(size_t, VcfCallRecord&)>& fill) {
  const bool bcf = EndsWith(path, ".bcf");
  const bool gz = EndsWith(path, ".vcf.gz");
  // "x.bcf" is written as BCF and "x.vcf.gz" with bgzip; any other ending gives plain text and no
  // index.
  const char* mode = bcf ? "wb" : gz ? "wz" : "w";
  const std::string indexSuffix = bcf ? ".csi" : gz ? ".tbi" : "";
  std::string tmpIndex;
  const std::string reason = ReplaceFileBy(path, [&](const std::string& tmp) {
    std::string r = WriteRecords(tmp, mode, header, numRecords, fill);
    if (!r.empty() || indexSuffix.empty()) return r;
    // Set before the build, so the code after ReplaceFileBy knows that an index file may exist
    // under the temporary name.
    tmpIndex = tmp + indexSuffix;
    const int built = bcf ? bcf_index_build(tmp.c_str(), 14) : tbx_index_build(tmp.c_str(), 0, &tbx_conf_vcf);
    if (built != 0) {
      std::remove(tmpIndex.c_str());
      return std::string("cannot index it");
    }
    return std::string();
  });
  if (!reason.empty()) {
    // The replacement can still fail after the index was built, which would leave the index
    // behind.
    if (!tmpIndex.empty()) std::remove(tmpIndex.c_str());
    fail(NamedFileError(path, "cannot write '" + path + "': " + reason));
  }
  // At this point the new data file already stands at path, so a failure here leaves it there
  // without its new index.
  if (!tmpIndex.empty() && std::rename(tmpIndex.c_str(), (path + indexSuffix).c_str()) != 0) {
    std::remove(tmpIndex.c_str());
    fail(NamedFileError(path + indexSuffix, "cannot write the index '" + path + indexSuffix + "'"));
  }
}

}  // namespace qz
