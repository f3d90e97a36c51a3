// The VCF reader: which records are kept and why the others are skipped,
// the calls of phased, unphased, haploid and missing genotypes, samples and
// regions, and the records that end a scan.
#include <gtest/gtest.h>

#include "region_list.h"
#include "scan.h"
#include "scan_fixture.h"
#include "scan_options.h"
#include "vcf_input.h"

namespace qz {
namespace {

// Reads every stretch of a file.
struct Read {
  bool ok = false;
  Error record;       // the failure's record
  std::string error;  // its line
  VcfPlan plan;
  std::vector<Stretch> stretches;
};

Read ReadAll(const VcfRequest& req) {
  Read r;
  r.ok = PlanVcf(req, r.plan, r.record) &&
         ReadStretches(
             req, r.plan,
             [&](Stretch& s, Error&) {
               r.stretches.push_back(std::move(s));
               return true;
             },
             r.record);
  if (!r.ok) r.error = FormatError(r.record);
  return r;
}

// The characters of one SNP: per sample, its two slots.
std::string CallsAt(const Stretch& s, size_t k) {
  std::string out;
  for (int i = 0; i < s.numSample; ++i) {
    for (int slot = 0; slot < 2; ++slot) out += "01.-"[s.calls[(k * s.numSample + i) * 2 + slot]];
    out += ' ';
  }
  return out;
}

}  // namespace

TEST(VcfInput, KeepsBiallelicPolymorphicSnpsAndCountsTheRest) {
  TempDir dir;
  const std::string records =
      "c1\t100\t.\tA\tG\t.\tPASS\t.\tGT\t0|1\t0|0\t1|1\n"   // kept
      "c1\t100\t.\tAT\tA\t.\tPASS\t.\tGT\t0|1\t0|0\t1|1\n"  // an indel at a kept SNP's position
      "c1\t200\t.\tA\tG\t.\tq10\t.\tGT\t0|1\t0|0\t1|1\n"    // filtered
      "c1\t300\t.\tC\tT\t.\t.\t.\tGT\t0|1\t0|0\t1|0\n"      // kept: FILTER "."
      "c1\t400\t.\tAC\tGT\t.\tPASS\t.\tGT\t0|1\t0|0\t1|1\n" // MNP
      "c1\t500\t.\tA\t<DEL>\t.\tPASS\t.\tGT\t0|1\t0|0\t1|1\n"
      "c1\t600\t.\tA\tC,G\t.\tPASS\t.\tGT\t0|1\t0|2\t1|1\n"
      "c1\t700\t.\tA\tC\t.\tPASS\t.\tGT\t0|1\t0|0\t1|1\n"   // a split multi-allelic site:
      "c1\t700\t.\tA\tG\t.\tPASS\t.\tGT\t0|0\t0|0\t0|1\n"   // both skipped
      "c1\t800\t.\tG\tA\t.\tPASS\t.\tGT\t0|0\t0|0\t0|0\n"   // monomorphic
      "c1\t900\t.\tG\t.\t.\tPASS\t.\tGT\t0|0\t0|0\t0|0\n"   // no ALT
      "c1\t950\t.\tG\tA[c1:5[\t.\tPASS\t.\tGT\t0|1\t0|0\t0|0\n"
      "c1\t1000\t.\tT\tC\t.\tPASS\t.\tGT\t.|1\t./.\t1|0\n"  // kept, with missing calls
      "c1\t1100\t.\tT\tC\t.\tPASS\t.\tGT\t1|1\t0|1\t.\n"    // kept: "." is missing
      "c1\t1150\t.\tT\tC\t.\tPASS\t.\tDP\t3\t4\t5\n"      // no GT field
      "c1\t1200\t.\tTTT\tT\t.\tPASS\t.\tGT\t0|1\t0|0\t1|1\n";
  VcfRequest req;
  req.file = WriteVcf(dir, "a.vcf", VcfText({"s1", "s2", "s3"}, records));
  Read r = ReadAll(req);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.stretches.size(), 1u);
  const Stretch& s = r.stretches[0];
  EXPECT_EQ(s.chrom, "c1");
  EXPECT_EQ(s.pos, (std::vector<long long>{100, 300, 1000, 1100}));
  EXPECT_EQ(s.counts.read, 16);
  EXPECT_EQ(s.counts.kept, 4);
  std::array<long long, kNumSkip> want{};
  want[kSkipIndel] = 2;
  want[kSkipFiltered] = 1;
  want[kSkipMnp] = 1;
  want[kSkipSymbolic] = 2;
  want[kSkipMultiAllelic] = 1;
  want[kSkipDuplicate] = 2;
  want[kSkipMonomorphic] = 1;
  want[kSkipRefOnly] = 1;
  want[kSkipNoCalls] = 1;
  EXPECT_EQ(s.counts.skipped, want);
  EXPECT_EQ(CallsAt(s, 0), "01 00 11 ");
  EXPECT_EQ(CallsAt(s, 2), ".1 .. 10 ");
  EXPECT_EQ(CallsAt(s, 3), "11 01 .. ");
  EXPECT_EQ(s.ploidy, (std::vector<int>{2, 2, 2}));
  EXPECT_FALSE(s.unphasedHet);
  EXPECT_EQ(s.from, 1);
  EXPECT_EQ(s.to, 1200);  // no contig length: the last record
  EXPECT_EQ(s.recordPos.size(), 16u);
}

TEST(VcfInput, UnphasedHaploidSamplesAndRegions) {
  TempDir dir;
  // An unphased heterozygote marks the stretch; homozygous unphased calls
  // do not.
  std::string records =
      "c1\t10\t.\tA\tG\t.\tPASS\t.\tGT\t0/0\t1|0\t1/1\n"
      "c1\t20\t.\tA\tG\t.\tPASS\t.\tGT\t0|1\t0/1\t1|1\n"
      "c2\t5\t.\tC\tT\t.\tPASS\t.\tGT\t0\t1\t0|1\n"
      "c2\t15\t.\tC\tT\t.\tPASS\t.\tGT\t1\t.\t1|0\n";
  VcfRequest req;
  req.file = WriteVcf(dir, "b.vcf.gz", VcfText({"x", "y", "z"}, records));
  Read r = ReadAll(req);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.stretches.size(), 2u);
  EXPECT_TRUE(r.stretches[0].unphasedHet);
  EXPECT_EQ(r.stretches[0].unphasedAt, "y at c1:20");
  EXPECT_EQ(r.stretches[1].ploidy, (std::vector<int>{1, 1, 2}));
  EXPECT_FALSE(r.stretches[1].unphasedHet);
  EXPECT_EQ(CallsAt(r.stretches[1], 1), "1- .- 10 ");
  // A region without an end reaches the chromosome's end.
  req.regions = {"c2"};
  r = ReadAll(req);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.stretches.size(), 1u);
  EXPECT_EQ(r.stretches[0].pos, (std::vector<long long>{5, 15}));
  req.regions = {"c1:15-"};
  r = ReadAll(req);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.stretches[0].pos, (std::vector<long long>{20}));
  EXPECT_EQ(r.stretches[0].to, 20);
  // Samples by name, one excluded, and regions (merged, in file order).
  req.samples = "^y";
  req.regions = {"c2:1-10", "c1:15-30", "c2:8-20"};
  r = ReadAll(req);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.plan.sampleNames, (std::vector<std::string>{"x", "z"}));
  ASSERT_EQ(r.stretches.size(), 2u);
  EXPECT_EQ(r.stretches[0].chrom, "c1");
  EXPECT_EQ(r.stretches[0].from, 15);
  EXPECT_EQ(r.stretches[0].to, 30);
  EXPECT_EQ(r.stretches[0].pos, (std::vector<long long>{20}));
  EXPECT_EQ(r.stretches[1].from, 1);
  EXPECT_EQ(r.stretches[1].to, 20);
  EXPECT_EQ(r.stretches[1].pos, (std::vector<long long>{5, 15}));
  // An excluded region removes its SNPs.
  TempDir d2;
  req = VcfRequest();
  req.file = WriteVcf(d2, "c.vcf", VcfText({"x", "y", "z"}, records));
  // The regions of one chromosome stay on it (c2's region at 10 would
  // take c1's SNP at 10 if they leaked).
  req.exclude = d2.File("mask.bed", "c1\t15\t25\nc2\t9\t10\n");
  r = ReadAll(req);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.stretches.size(), 2u);
  EXPECT_EQ(r.stretches[0].pos, (std::vector<long long>{10}));
  EXPECT_EQ(r.stretches[0].counts.skipped[kSkipExcluded], 1);
  ASSERT_EQ(r.stretches[0].breaks.size(), 1u);
  EXPECT_EQ(r.stretches[0].breaks[0], (std::pair<long long, long long>{16, 25}));
  EXPECT_EQ(r.stretches[1].pos, (std::vector<long long>{5, 15}));
  ASSERT_EQ(r.stretches[1].breaks.size(), 1u);
  EXPECT_EQ(r.stretches[1].breaks[0], (std::pair<long long, long long>{10, 10}));
}

// Files and records that end a scan, each with one message naming the file
// and the record or sample.
TEST(VcfInput, BadFilesAndRecordsFailWithTheirPlace) {
  TempDir dir;
  const std::vector<std::string> three = {"s1", "s2", "s3"};
  struct Case {
    std::string name, text, samples, region, needle;
  } cases[] = {
      {"notvcf.vcf", "hello\tworld\n", "", "", "not a VCF"},
      {"nogt.vcf",
       "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\n"
       "c1\t1\t.\tA\tG\t.\t.\t.\tDP\t3\n",
       "", "", "the header defines no FORMAT/GT"},
      {"emptykey.vcf",
       "##fileformat=VCFv4.2\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
       "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\n"
       "c1\t1\t.\tA\tG\t.\tPASS\t.\t:GT\t0\n",
       "", "", "c1:1: the GT field cannot be read"},
      {"unsorted.vcf",
       VcfText(three, "c1\t50\t.\tA\tG\t.\t.\t.\tGT\t0|1\t0|0\t1|1\n"
                      "c1\t40\t.\tA\tG\t.\t.\t.\tGT\t0|1\t0|0\t1|1\n"),
       "", "", "c1:40: positions are not sorted"},
      {"back.vcf",
       VcfText(three, "c1\t50\t.\tA\tG\t.\t.\t.\tGT\t0|1\t0|0\t1|1\n"
                      "c2\t40\t.\tA\tG\t.\t.\t.\tGT\t0|1\t0|0\t1|1\n"
                      "c1\t60\t.\tA\tG\t.\t.\t.\tGT\t0|1\t0|0\t1|1\n"),
       "", "", "c1:60: chromosome c1 comes back"},
      {"ploidy.vcf",
       VcfText(three, "c1\t50\t.\tA\tG\t.\t.\t.\tGT\t0|1\t0|0\t1|1\n"
                      "c1\t60\t.\tA\tG\t.\t.\t.\tGT\t0\t0|0\t1|1\n"),
       "", "", "c1:60: sample s1 has a haploid call here and diploid calls"},
      {"triploid.vcf", VcfText(three, "c1\t50\t.\tA\tG\t.\t.\t.\tGT\t0|1|1\t0|0\t1|1\n"), "", "",
       "c1:50: sample s1 has a call of ploidy 3"},
      {"allele.vcf", VcfText(three, "c1\t50\t.\tA\tG\t.\t.\t.\tGT\t0|2\t0|0\t1|1\n"), "", "",
       "c1:50: sample s1 has allele 2"},
      {"sample.vcf", VcfText(three, "c1\t50\t.\tA\tG\t.\t.\t.\tGT\t0|1\t0|0\t1|1\n"), "s1,nobody", "",
       "no sample 'nobody'"},
      {"twice.vcf", VcfText(three, "c1\t50\t.\tA\tG\t.\t.\t.\tGT\t0|1\t0|0\t1|1\n"), "s1,s1", "",
       "sample 's1' is listed twice"},
      {"noindex.vcf", VcfText(three, "c1\t50\t.\tA\tG\t.\t.\t.\tGT\t0|1\t0|0\t1|1\n"), "", "c1",
       "--region needs an index"},
      {"region.vcf.gz", VcfText(three, "c1\t50\t.\tA\tG\t.\t.\t.\tGT\t0|1\t0|0\t1|1\n"), "", "c7:1-5",
       "region 'c7:1-5' cannot be read or names no chromosome of the file (it has one chromosome: c1)"},
      {"region2.vcf.gz", VcfText(three, "c1\t50\t.\tA\tG\t.\t.\t.\tGT\t0|1\t0|0\t1|1\n"), "", "c1:9-5",
       "region 'c1:9-5' cannot be read"},
  };
  for (const Case& c : cases) {
    VcfRequest req;
    req.file = WriteVcf(dir, c.name, c.text);
    req.samples = c.samples;
    if (!c.region.empty()) req.regions = {c.region};
    Read r = ReadAll(req);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_NE(r.error.find(c.needle), std::string::npos) << c.name << ": " << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.name;
  }
}

// The record of a refusal: the file at fault, the place (a record's
// CHR:POS, a region, or the sample option the message names) and the token
// refused, printed as the line the scan prints. A failure of the stretch's
// receiver is passed on as it is.
TEST(VcfInput, RefusalsCarryTheirFilePlaceAndToken) {
  TempDir dir;
  const std::vector<std::string> three = {"s1", "s2", "s3"};
  const std::string one = "c1\t50\t.\tA\tG\t.\t.\t.\tGT\t0|1\t0|0\t1|1\n";
  const std::string gz = WriteVcf(dir, "one.vcf.gz", VcfText(three, one));
  const std::string plain = WriteVcf(dir, "one.vcf", VcfText(three, one));
  const std::string regions = dir.File("regions.txt", "Y\t5\t10\n");
  struct Case {
    std::string name, text, samples, region, regionsFile;
    std::string file, place, token, line;  // file "=": the VCF
  } cases[] = {
      {"unsorted.vcf", VcfText(three, one + "c1\t40\t.\tA\tG\t.\t.\t.\tGT\t0|1\t0|0\t1|1\n"), "", "", "", "=",
       "c1:40", "", "c1:40: positions are not sorted (it follows c1:50)"},
      {"back.vcf",
       VcfText(three, one + "c2\t40\t.\tA\tG\t.\t.\t.\tGT\t0|1\t0|0\t1|1\n" +
                          "c1\t60\t.\tA\tG\t.\t.\t.\tGT\t0|1\t0|0\t1|1\n"),
       "", "", "", "=", "c1:60", "c1", "c1:60: chromosome c1 comes back after other chromosomes: the file is not sorted"},
      {"pos0.vcf", VcfText(three, "c1\t0\t.\tA\tG\t.\t.\t.\tGT\t0|1\t0|0\t1|1\n" + one), "", "", "", "=",
       "c1:0", "", "c1:0: POS must be a position of 1 or more"},
      {"posabc.vcf", VcfText(three, "c1\tabc\t.\tA\tG\t.\t.\t.\tGT\t0|1\t0|0\t1|1\n" + one), "", "", "", "=",
       "c1:0", "", "c1:0: POS must be a position of 1 or more"},
      {"allele.vcf", VcfText(three, "c1\t50\t.\tA\tG\t.\t.\t.\tGT\t0|2\t0|0\t1|1\n"), "", "", "", "=", "c1:50", "2",
       "c1:50: sample s1 has allele 2 in a record with two alleles"},
      {"", "", "s1,nobody", "", "", "=", "", "nobody", "no sample 'nobody' in the file"},
      {"", "", "s2,s2", "", "", "", "--samples", "s2", "sample 's2' is listed twice"},
      {"", "", "^s1,s2,s3", "", "", "", "--samples", "", "no sample is left to analyse"},
      {"", "", "", "c7:1-5", "", "=", "c7:1-5", "c7:1-5",
       "region 'c7:1-5' cannot be read or names no chromosome of the file (it has one chromosome: c1)"},
      {"", "", "", "", regions, regions, "", "Y",
       "chromosome 'Y' is not in " + gz + " (it has one chromosome: c1)"},
  };
  for (const Case& c : cases) {
    VcfRequest req;
    req.file = c.name.empty() ? gz : WriteVcf(dir, c.name, c.text);
    req.samples = c.samples;
    if (!c.region.empty()) req.regions = {c.region};
    req.regionsFile = c.regionsFile;
    const Read r = ReadAll(req);
    const std::string file = c.file == "=" ? req.file : c.file;
    EXPECT_FALSE(r.ok) << c.line;
    EXPECT_EQ(r.error, (file.empty() ? "" : file + ": ") + c.line);
    EXPECT_EQ(r.record.file, file) << c.line;
    EXPECT_EQ(r.record.place, c.place) << c.line;
    EXPECT_EQ(r.record.token, c.token) << c.line;
  }
  // An uncompressed VCF cannot be indexed: the option is the place, named
  // in the text.
  VcfRequest req;
  req.file = plain;
  req.regions = {"c1"};
  Read r = ReadAll(req);
  EXPECT_EQ(r.record.file, plain);
  EXPECT_EQ(r.record.place, "--region");
  EXPECT_EQ(r.error.rfind(plain + ": --region needs an index, ", 0), 0u) << r.error;
  // The receiver's own record comes back unchanged.
  req = VcfRequest();
  req.file = gz;
  VcfPlan plan;
  Error error;
  ASSERT_TRUE(PlanVcf(req, plan, error)) << FormatError(error);
  const Error own = LineError("own.txt", 7, "refused", "x");
  EXPECT_FALSE(ReadStretches(
      req, plan,
      [&](Stretch&, Error& e) {
        e = own;
        return false;
      },
      error));
  EXPECT_EQ(FormatError(error), "own.txt line 7: refused");
  EXPECT_EQ(error.token, "x");
}

// The scan passes on the reader's record and its own refusals of a
// stretch (their place the stretch or the record), unwrapped.
TEST(VcfInput, TheScanPassesTheRecordsOn) {
  TempDir dir;
  const std::vector<std::string> three = {"s1", "s2", "s3"};
  const std::string table = std::string(QZ_SOURCE_DIR) + "/examples/lk_n12_t0.002.txt";
  struct Case {
    std::string name, records;
    std::vector<std::string> options;
    std::string place, line;
  } cases[] = {
      {"unsorted.vcf",
       "c1\t50\t.\tA\tG\t.\t.\t.\tGT\t0|1\t0|0\t1|1\nc1\t40\t.\tA\tG\t.\t.\t.\tGT\t0|1\t0|0\t1|1\n", {},
       "c1:40", "c1:40: positions are not sorted (it follows c1:50)"},
      {"mono.vcf.gz", "c1\t50\t.\tA\tG\t.\t.\t.\tGT\t0|0\t0|0\t0|0\n", {"--region", "c1"}, "c1:1-1000",
       "c1:1-1000: no usable SNP (no biallelic SNP polymorphic in the samples)"},
      {"haploid.vcf", "c1\t50\t.\tA\tG\t.\t.\t.\tGT\t0/1\t0\t1\nc1\t60\t.\tA\tG\t.\t.\t.\tGT\t0/1\t1\t0\n",
       {"--genotypes"}, "c1", "c1: sample s2 has haploid calls; unphased genotypes need diploid calls of every sample"},
  };
  for (const Case& c : cases) {
    const std::string vcf = WriteVcf(dir, c.name, VcfText(three, c.records, "c1", 1000));
    std::vector<std::string> args = {"quenzar-scan", "--vcf", vcf, "--table", table, "--out", dir.path + "/x", "-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    ScanOptions opt;
    int status = 0;
    Error error;
    ASSERT_TRUE(ParseScanOptions(static_cast<int>(argv.size()), argv.data(), opt, status, error))
        << FormatError(error);
    EXPECT_FALSE(RunScan(opt, error)) << c.name;
    EXPECT_EQ(FormatError(error), vcf + ": " + c.line);
    EXPECT_EQ(error.file, vcf) << c.name;
    EXPECT_EQ(error.place, c.place) << c.name;
  }
}

}  // namespace qz

namespace qz {

// One rule for commas in region lists: a comma after a digit, followed by
// exactly three digits and then '-', ':', ',' or the end, is a digit
// separator; every other comma separates regions.
TEST(VcfInput, RegionListsSplitAtCommasThatAreNoDigitSeparators) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"22:50,700,000-50,800,000", {"22:50,700,000-50,800,000"}},
      {"22,X", {"22", "X"}},
      {"22:1,000-2,000,X", {"22:1,000-2,000", "X"}},
      {"1,2,3", {"1", "2", "3"}},
      {"chr1:1,000,000-", {"chr1:1,000,000-"}},
      {"chr1:5-10,chr2:7-9", {"chr1:5-10", "chr2:7-9"}},
      {"22:50,70-80", {"22:50", "70-80"}},          // two digits: a list
      {"22:5,0000-6", {"22:5", "0000-6"}},          // four digits: a list
      {"22:1,000,00-9", {"22:1,000", "00-9"}},      // a group of two digits: a list
      {"X,100", {"X", "100"}},                      // no digit before the comma
      {"12,345", {"12,345"}},                       // a number: one piece
      {"22,,X", {"22", "", "X"}},
      {"", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitRegionList(c.text), c.pieces) << c.text;
}

// Region strings as the scan reads them (the rule above, then htslib's
// parser with digit separators), and a regions file as bcftools -R reads
// it: BED by its name, else CHR POS or CHR FROM TO, 1-based.
TEST(VcfInput, RegionStringsAndRegionsFiles) {
  TempDir dir;
  std::string records;
  for (const char* chrom : {"22", "X"})
    for (long long p : {1000LL, 50700000LL, 50750000LL, 50800000LL, 60000000LL})
      records += std::string(chrom) + "\t" + std::to_string(p) + "\t.\tA\tG\t.\tPASS\t.\tGT\t0|1\t1|0\n";
  std::string text = VcfText({"a", "b"}, records, "22", 70000000);
  text.insert(text.find("#CHROM"), "##contig=<ID=X,length=70000000>\n");
  const std::string vcf = WriteVcf(dir, "r.vcf.gz", text);
  struct Region {
    std::string chrom;
    long long from, to;
    bool operator==(const Region& o) const { return chrom == o.chrom && from == o.from && to == o.to; }
  };
  auto plan = [&](const std::vector<std::string>& regions, const std::string& file, std::string& error) {
    VcfRequest req;
    req.file = vcf;
    req.regions = regions;
    req.regionsFile = file;
    VcfPlan p;
    std::vector<Region> out;
    error.clear();
    Error record;
    if (!PlanVcf(req, p, record)) {
      error = FormatError(record);
      return out;
    }
    for (const VcfPlan::Region& r : p.regions) out.push_back({r.chrom, r.from, r.to});
    return out;
  };
  struct Case {
    std::vector<std::string> regions;
    std::string file, fileName;
    std::vector<Region> want;
  } cases[] = {
      {{"22:50,700,000-50,800,000"}, "", "", {{"22", 50700000, 50800000}}},
      {{"22,X"}, "", "", {{"22", 1, -1}, {"X", 1, -1}}},
      {{"X:50,750,000"}, "", "", {{"X", 50750000, -1}}},
      {{"X:60,000,000-", "22:1-2,000"}, "", "", {{"22", 1, 2000}, {"X", 60000000, -1}}},
      // BED: 0-based starts.
      {{}, "22\t50699999\t50800000\nX\t999\t1000\n", "r.bed", {{"22", 50700000, 50800000}, {"X", 1000, 1000}}},
      // CHR FROM TO (with a comment line) and CHR POS, 1-based.
      {{}, "# regions\n22\t50700000\t50800000\nX\t60000000\t60000001\n", "r.txt",
       {{"22", 50700000, 50800000}, {"X", 60000000, 60000001}}},
      {{}, "22\t50700000\nX\t60000000\n", "pos.txt", {{"22", 50700000, 50700000}, {"X", 60000000, 60000000}}},
      // Both: merged in file order.
      {{"22:1-2000"}, "22\t50700000\t50800000\n", "r2.txt", {{"22", 1, 2000}, {"22", 50700000, 50800000}}},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::string file = c.file.empty() ? "" : dir.File(c.fileName, c.file);
    const std::vector<Region> got = plan(c.regions, file, error);
    EXPECT_EQ(error, "") << c.fileName;
    ASSERT_EQ(got.size(), c.want.size()) << c.fileName << " " << (c.regions.empty() ? "" : c.regions[0]);
    for (size_t k = 0; k < got.size(); ++k)
      EXPECT_TRUE(got[k] == c.want[k]) << c.fileName << ": " << got[k].chrom << ":" << got[k].from << "-"
                                       << got[k].to;
  }
  // The SNPs read through a regions file are those of its regions.
  VcfRequest req;
  req.file = vcf;
  req.regionsFile = dir.File("two.txt", "22\t50700000\t50750000\nX\t1000\t1000\n");
  Read r = ReadAll(req);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.stretches.size(), 2u);
  EXPECT_EQ(r.stretches[0].pos, (std::vector<long long>{50700000, 50750000}));
  EXPECT_EQ(r.stretches[1].pos, (std::vector<long long>{1000}));
  // Refused: a chromosome the VCF lacks (its chromosomes listed), a file
  // that does not exist (files htslib cannot parse: ScanCli).
  std::string error;
  plan({}, dir.File("y.txt", "Y\t5\t10\n"), error);
  EXPECT_NE(error.find("y.txt: chromosome 'Y' is not in " + vcf + " (it has 2 chromosomes: 22 and X)"),
            std::string::npos)
      << error;
  plan({}, dir.path + "/absent.txt", error);
  EXPECT_NE(error.find("absent.txt: cannot read the regions file"), std::string::npos) << error;
  plan({"Y:1-5"}, "", error);
  EXPECT_NE(error.find("(it has 2 chromosomes: 22 and X)"), std::string::npos) << error;
}

}  // namespace qz
