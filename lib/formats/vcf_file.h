// VCF and BCF files through htslib, reading and writing, on plain records.
//
// Opening a file, its header's samples and contigs, a record's calls as call
// codes, and writing a header and records of calls. The reader's part
// serves the scan (which chooses the samples, regions and records of its
// stretches), the writer's the simulator (which decides what to write).
// Failures are error records (fail.h): the file, and for a record its
// CHR:POS as the place ("FILE: CHR:POS: TEXT").
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fail.h"
#include "hts_handles.h"
#include "vcf_calls.h"

namespace qz {

// Opens file and reads its header, checking what every reader needs: a VCF
// or BCF, complete (a bgzipped one ends with its end-of-file block), with a
// header htslib can read. On failure error names the file ("FILE: TEXT")
// and the result is false.
bool OpenVcf(const std::string& file, HtsFilePtr& fp, HtsHeaderPtr& hdr, Error& error);

// The record of a failure at a record of file: its CHR:POS as the place
// (pos 1-based), printed "FILE: CHR:POS: TEXT"; token as the message names
// it, or "".
Error RecordError(const std::string& file, const std::string& chrom, long long pos, const std::string& text,
                  const std::string& token = "");

// Whether the header defines FORMAT/GT.
bool HasGenotypeField(const bcf_hdr_t* hdr);

// The header's sample names, in file order.
std::vector<std::string> VcfSamples(const bcf_hdr_t* hdr);

// The length the header's ##contig line gives chrom, or 0 without one.
long long ContigLength(const bcf_hdr_t* hdr, const std::string& chrom);

// The sequence names of the file's index (.tbi or .csi), in its order, or
// false when the file has no index.
bool IndexedChromosomes(const std::string& file, htsFile* fp, bcf_hdr_t* hdr,
                        std::vector<std::string>& names);

// The names of the chromosomes with records, from the index (or, without
// one, by reading the file), in file order. Turns htslib's own messages
// off, for the process. On failure error names the file.
bool ListChromosomes(const std::string& file, std::vector<std::string>& names, Error& error);

// The calls of one record: per sample two slots (CallCode: slot 1 absent in
// a haploid call, both missing in a call without alleles), the ploidy of
// its call (1 or 2; 0 when no allele of it is known), and whether it is a
// phased diploid call.
struct RecordCalls {
  std::vector<unsigned char> calls;  // calls[sample * 2 + slot]
  std::vector<int> ploidy;
  std::vector<char> phased;
};

// Reads the GT fields of records of a header (with its samples as chosen),
// keeping its buffer from record to record.
class CallReader {
 public:
  enum Result { kRead, kNoGenotypes, kFailed };

  CallReader() = default;
  ~CallReader();
  CallReader(const CallReader&) = delete;
  CallReader& operator=(const CallReader&) = delete;

  // The calls of rec into out: kRead; kNoGenotypes when the record has no
  // GT field (valid VCF, as for a site with other FORMAT fields only); and
  // kFailed when the GT field cannot be read, a call has a ploidy above 2,
  // or an allele other than 0 or 1 (the record must be biallelic), with
  // error: file, the record's CHR:POS as its place ("FILE: CHR:POS: TEXT")
  // and, for an allele, the allele as its token.
  Result Read(const bcf_hdr_t* hdr, bcf1_t* rec, const std::string& file, RecordCalls& out,
              Error& error);

 private:
  int32_t* gt_ = nullptr;
  int mgt_ = 0;
};

// What the header of a written file holds: its source, one contig and its
// length, FORMAT/GT and the samples.
struct VcfHeaderLines {
  std::string source;
  std::string contig;
  long long contigLength = 0;
  std::vector<std::string> samples;
};

// One record to write: its position (1-based), REF and ALT, and the GT
// values of its samples in order (bcf_gt_* values, as vcf_calls.h makes).
struct VcfCallRecord {
  long long pos = 0;
  std::string ref, alt;
  std::vector<int32_t> gt;
};

// Writes path as VCF (.vcf), bgzipped VCF (.vcf.gz, with a .tbi index) or
// BCF (.bcf, with a .csi index), by its ending: the header, then numRecords
// records, record j as fill(j, record) leaves it (the record is reused).
// The file and its index are written under temporary names and renamed
// when complete. Throws ToolError ("cannot write 'PATH': ...").
void WriteVcfFile(const std::string& path, const VcfHeaderLines& header, size_t numRecords,
                  const std::function<void(size_t, VcfCallRecord&)>& fill);

}  // namespace qz
