// The VCF module: files written by its writer read back through its reader
// (plain, bgzipped with .tbi, BCF with .csi), a record's calls as call codes
// with their ploidy and phase, the records whose calls cannot be read, and
// the rule for a diploid missing call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testutil.h"
#include "vcf_calls.h"
#include "vcf_file.h"

namespace qz {
namespace {

// The codes of a record's calls as characters, two a sample: 0, 1, '.'
// missing, '-' absent.
std::string Codes(const RecordCalls& c) {
  std::string out;
  for (unsigned char x : c.calls) out += "01.-"[x];
  return out;
}

// The calls of every record of file, read through the module.
struct ReadBack {
  std::vector<std::string> samples, chromosomes;
  long long contigLength = 0;
  bool indexed = false;
  std::vector<long long> pos;
  std::vector<std::string> alleles, codes, ploidy, phased;
};

ReadBack ReadAll(const std::string& file) {
  ReadBack r;
  HtsFilePtr fp;
  HtsHeaderPtr hdr;
  Error error;
  EXPECT_TRUE(OpenVcf(file, fp, hdr, error)) << FormatError(error);
  if (!hdr) return r;
  EXPECT_TRUE(HasGenotypeField(hdr.get()));
  r.samples = VcfSamples(hdr.get());
  r.contigLength = ContigLength(hdr.get(), "c1");
  EXPECT_EQ(ContigLength(hdr.get(), "c9"), 0);
  std::vector<std::string> names;
  r.indexed = IndexedChromosomes(file, fp.get(), hdr.get(), names);
  EXPECT_TRUE(ListChromosomes(file, r.chromosomes, error)) << FormatError(error);
  HtsRecordPtr rec(bcf_init());
  CallReader reader;
  RecordCalls calls;
  while (bcf_read(fp.get(), hdr.get(), rec.get()) == 0) {
    bcf_unpack(rec.get(), BCF_UN_STR);
    r.pos.push_back(rec->pos + 1);
    r.alleles.push_back(std::string(rec->d.allele[0]) + ">" + rec->d.allele[1]);
    EXPECT_EQ(reader.Read(hdr.get(), rec.get(), file, calls, error), CallReader::kRead) << FormatError(error);
    r.codes.push_back(Codes(calls));
    std::string p, ph;
    for (int x : calls.ploidy) p += std::to_string(x);
    for (char x : calls.phased) ph += x ? 'p' : 'u';
    r.ploidy.push_back(p);
    r.phased.push_back(ph);
  }
  return r;
}

}  // namespace

TEST(VcfFile, WrittenFilesReadBackAsTheirCalls) {
  TempDir dir;
  const int32_t m = bcf_gt_missing, end = bcf_int32_vector_end;
  // Three samples a record, two GT values each: phased, unphased, haploid
  // (the second value ends the vector), missing diploid, a lone ".".
  const std::vector<std::vector<int32_t>> gt = {
      {bcf_gt_unphased(0), bcf_gt_phased(1), bcf_gt_unphased(1), bcf_gt_unphased(0), bcf_gt_unphased(1), end},
      {m, m | 1, m, end, bcf_gt_unphased(0), end},
      {bcf_gt_unphased(1), bcf_gt_phased(1), bcf_gt_unphased(0), bcf_gt_unphased(1), m, end},
  };
  VcfHeaderLines header;
  header.source = "test";
  header.contig = "c1";
  header.contigLength = 5000;
  header.samples = {"a", "b", "c"};
  const char* const refs = "ACG";
  const char* const alts = "TGA";
  for (const std::string name : {"x.vcf", "x.vcf.gz", "x.bcf"}) {
    const std::string path = dir.path + "/" + name;
    WriteVcfFile(path, header, gt.size(), [&](size_t j, VcfCallRecord& rec) {
      rec.pos = 100 * static_cast<long long>(j + 1);
      rec.ref.assign(1, refs[j]);
      rec.alt.assign(1, alts[j]);
      rec.gt = gt[j];
    });
    const ReadBack r = ReadAll(path);
    EXPECT_EQ(r.samples, header.samples) << name;
    EXPECT_EQ(r.contigLength, 5000) << name;
    EXPECT_EQ(r.indexed, name != "x.vcf") << name;
    EXPECT_EQ(r.chromosomes, std::vector<std::string>{"c1"}) << name;
    EXPECT_EQ(r.pos, (std::vector<long long>{100, 200, 300})) << name;
    EXPECT_EQ(r.alleles, (std::vector<std::string>{"A>T", "C>G", "G>A"})) << name;
    EXPECT_EQ(r.codes, (std::vector<std::string>{"01101-", "...-0-", "1101.-"})) << name;
    EXPECT_EQ(r.ploidy, (std::vector<std::string>{"221", "001", "220"})) << name;
    EXPECT_EQ(r.phased, (std::vector<std::string>{"puu", "puu", "puu"})) << name;
  }
  // The plain file's records as the format writes them.
  const std::vector<std::string> lines = Lines(ReadFile(dir.path + "/x.vcf"));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "c1\t100\t.\tA\tT\t.\t.\t.\tGT\t0|1\t1/0\t1");
  EXPECT_EQ(lines[lines.size() - 2], "c1\t200\t.\tC\tG\t.\t.\t.\tGT\t.|.\t.\t0");
  EXPECT_EQ(lines[lines.size() - 1], "c1\t300\t.\tG\tA\t.\t.\t.\tGT\t1|1\t0/1\t.");
  EXPECT_EQ(lines[lines.size() - 4], "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\tc");
}

TEST(VcfFile, RecordsWhoseCallsCannotBeReadNameTheirPlace) {
  TempDir dir;
  const std::string head =
      "##fileformat=VCFv4.2\n##contig=<ID=c1>\n"
      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
      "##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"Depth\">\n"
      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\n";
  struct Case {
    std::string record;
    CallReader::Result result;
    std::string error;  // after "FILE: "
    std::string token;  // the record's token
  } cases[] = {
      {"c1\t50\t.\tA\tG\t.\t.\t.\tGT\t0|1|1\t0|0", CallReader::kFailed,
       "c1:50: sample s1 has a call of ploidy 3; only haploid and diploid calls can be analysed", ""},
      {"c1\t60\t.\tA\tG\t.\t.\t.\tGT\t0|0\t0/2", CallReader::kFailed,
       "c1:60: sample s2 has allele 2 in a record with two alleles", "2"},
      {"c1\t70\t.\tA\tG\t.\t.\t.\t:GT\t0\t1", CallReader::kFailed,
       "c1:70: the GT field cannot be read as genotypes (a damaged FORMAT column)", ""},
      {"c1\t80\t.\tA\tG\t.\t.\t.\tDP\t3\t4", CallReader::kNoGenotypes, "", ""},
      {"c1\t90\t.\tA\tG\t.\t.\t.\tGT\t0|1\t.", CallReader::kRead, "", ""},
  };
  for (const Case& c : cases) {
    const std::string file = dir.File("r.vcf", head + c.record + "\n");
    HtsFilePtr fp;
    HtsHeaderPtr hdr;
    Error error;
    ASSERT_TRUE(OpenVcf(file, fp, hdr, error)) << FormatError(error);
    HtsRecordPtr rec(bcf_init());
    ASSERT_EQ(bcf_read(fp.get(), hdr.get(), rec.get()), 0) << c.record;
    CallReader reader;
    RecordCalls calls;
    EXPECT_EQ(reader.Read(hdr.get(), rec.get(), file, calls, error), c.result) << c.record;
    if (c.result == CallReader::kFailed) {
      EXPECT_EQ(FormatError(error), file + ": " + c.error);
      // The record: the file, the record's CHR:POS as the place, the token.
      EXPECT_EQ(error.file, file) << c.record;
      EXPECT_EQ(error.place, c.error.substr(0, c.error.find(": "))) << c.record;
      EXPECT_EQ(error.token, c.token) << c.record;
    }
    if (c.result == CallReader::kRead) {
      EXPECT_EQ(Codes(calls), "01.-");
    }
  }
}

TEST(VcfFile, FilesThatAreNoCompleteVcfFailWithTheirName) {
  TempDir dir;
  HtsFilePtr fp;
  HtsHeaderPtr hdr;
  Error error;
  const std::string text = dir.File("t.txt", "hello\tworld\n");
  EXPECT_FALSE(OpenVcf(text, fp, hdr, error));
  EXPECT_EQ(FormatError(error).rfind(text + ": not a VCF or BCF file (", 0), 0u) << FormatError(error);
  EXPECT_EQ(error.file, text);
  EXPECT_FALSE(OpenVcf(dir.path + "/none.vcf", fp, hdr, error));
  EXPECT_EQ(FormatError(error), dir.path + "/none.vcf: cannot open it: No such file or directory");
  // A bgzipped file without its end-of-file block.
  VcfHeaderLines header;
  header.source = "test";
  header.contig = "c1";
  header.contigLength = 10;
  header.samples = {"a"};
  const std::string gz = dir.path + "/cut.vcf.gz";
  WriteVcfFile(gz, header, 1, [](size_t, VcfCallRecord& rec) {
    rec.pos = 5;
    rec.ref = "A";
    rec.alt = "C";
    rec.gt = {bcf_gt_unphased(0), bcf_gt_unphased(1)};
  });
  const std::string bytes = ReadFile(gz);
  const std::string cut = dir.File("cut2.vcf.gz", bytes.substr(0, bytes.size() - 28));
  EXPECT_FALSE(OpenVcf(cut, fp, hdr, error));
  EXPECT_EQ(FormatError(error), cut + ": the file is truncated: its bgzip end-of-file block is missing");
}

TEST(VcfFile, DiploidMissingCallRule) {
  // Two SNPs, two samples: sample 0 diploid, sample 1 haploid. A lone "."
  // (missing, absent) of the diploid sample is both alleles missing; the
  // haploid sample's absent slots stay absent.
  std::vector<unsigned char> calls = {kCallMissing, kCallAbsent, kCallAlt, kCallAbsent,
                                      kCallRef,     kCallAlt,    kCallMissing, kCallAbsent};
  DiploidMissingRule(calls, 2, 2, {2, 1});
  EXPECT_EQ(calls, (std::vector<unsigned char>{kCallMissing, kCallMissing, kCallAlt, kCallAbsent,
                                               kCallRef, kCallAlt, kCallMissing, kCallAbsent}));
}

}  // namespace qz
