// The readers of the plot's inputs: columns found by name in any order,
// unknown columns ignored, "." where the layout allows it, and every
// truncation of a valid file either read or refused with one line.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "fail.h"
#include "plot.h"
#include "pictures.h"
#include "plot_readers.h"
#include "plot_testutil.h"

using namespace qzt;

TEST(Readers, ScanColumnsByNameInAnyOrder) {
  Scratch dir;
  // Columns shuffled, with unknown ones the reader must skip, and the
  // calibrated scan's p_value and q_value.
  ScanFiles f = WriteScan(
      dir, "s", "#name\tend\tflag\tstart\textra\tgain\tchrom\tp_value\tbackground\trate\tscore\twindow\tq_value",
      {"chr2_hs1\t2000\trate_at_max\t1000\tzzz\t55.500\tchr2\t0.004\t0.300\t150.000\t900\t3\t.",
       "chr2_hs2\t9000\t.\t8000\t.\t26.100\tchr2\t.\t0.300\t12.000\t300\t3\t0.2"},
      {"chr2\t0\t50000\t0.300", "chr3\t0\t40000\t0.125"},
      "status\tchrom\twindow\tnew_column\tcore_to\treason\tcore_from\tfirst_bp\tlast_bp\tsamples\tmode\tselected\tbackground\tnext_gap",
      {"ok\tchr2\t3\tq\t50000\t.\t1\t12\t49990\t20\tgenotypes\t400\t0.300\tchr2:50001-90000",
       "failed\tchr3\t4\tq\t.\tno SNP passes the filters\t.\t.\t.\t.\t.\t.\t.\t."});
  const qz::ScanData d = qz::ReadScanFiles(f.bed, f.bedGraph, f.windows);
  EXPECT_TRUE(d.hasPValues);
  ASSERT_EQ(d.hotspots.size(), 2u);
  const qz::ScanHotspot& h = d.hotspots[0];
  EXPECT_EQ(h.chrom, "chr2");
  EXPECT_EQ(h.name, "chr2_hs1");
  EXPECT_EQ(h.start, 1000);
  EXPECT_EQ(h.end, 2000);
  EXPECT_DOUBLE_EQ(h.rate, 150.0);
  EXPECT_DOUBLE_EQ(h.gain, 55.5);
  EXPECT_DOUBLE_EQ(h.background, 0.3);
  EXPECT_EQ(h.flag, "rate_at_max");
  EXPECT_EQ(h.pValue, "0.004");
  EXPECT_EQ(h.qValue, "");
  EXPECT_EQ(d.hotspots[1].flag, "");
  EXPECT_EQ(d.hotspots[1].pValue, "");
  EXPECT_EQ(d.hotspots[1].qValue, "0.2");
  ASSERT_EQ(d.background.size(), 2u);
  EXPECT_EQ(d.background[1].chrom, "chr3");
  EXPECT_DOUBLE_EQ(d.background[1].rate, 0.125);
  ASSERT_EQ(d.windows.size(), 2u);
  const qz::ScanWindow& w = d.windows[0];
  EXPECT_TRUE(w.ok);
  EXPECT_EQ(w.id, "3");
  EXPECT_EQ(w.coreFrom, 1);
  EXPECT_EQ(w.coreTo, 50000);
  EXPECT_EQ(w.firstBp, 12);
  EXPECT_EQ(w.lastBp, 49990);
  EXPECT_EQ(w.samples, 20);
  EXPECT_EQ(w.mode, "genotypes");
  EXPECT_EQ(w.nextGap, "chr2:50001-90000");
  const qz::ScanWindow& bad = d.windows[1];
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.reason, "no SNP passes the filters");
  EXPECT_EQ(bad.coreFrom, -1);
  EXPECT_EQ(bad.samples, -1);
  EXPECT_FALSE(bad.hasBackground);
  EXPECT_EQ(qz::ScanChromosomes(d), (std::vector<std::string>{"chr2", "chr3"}));

  // A scan without hotspot rows and without p-values is a picture too.
  ScanFiles empty = WriteScan(dir, "e", kBedColumns, {}, {}, kWindowColumns, {});
  const qz::ScanData e = qz::ReadScanFiles(empty.bed, empty.bedGraph, empty.windows);
  EXPECT_FALSE(e.hasPValues);
  EXPECT_TRUE(e.hotspots.empty());
  std::string svg;
  qz::Error error;
  EXPECT_TRUE(qz::RenderScanSvg(empty.bed, empty.bedGraph, empty.windows, qz::PlotOptions(), svg, error))
      << qz::FormatError(error);
  EXPECT_NE(svg.find("no window"), std::string::npos);
}

TEST(Readers, RegionStrings) {
  const std::vector<std::string> known = {"chr1", "HLA-A*01:01"};
  struct Case {
    std::string text, chrom;
    long long from, to;
  } good[] = {
      {"chr1", "chr1", 1, -1},
      {"chr1:1000-2000", "chr1", 1000, 2000},
      {"chr1:1,000,001-2,000,000", "chr1", 1000001, 2000000},
      {"chr1:500-", "chr1", 500, -1},
      {"HLA-A*01:01", "HLA-A*01:01", 1, -1},  // ':' inside a name
      {"HLA:x:10-20", "HLA:x", 10, 20},
      {"chr1:7-7", "chr1", 7, 7},
      {"chr1:50,700,000-50,800,000", "chr1", 50700000, 50800000},
      {"chr1:1,000-", "chr1", 1000, -1},
  };
  for (const Case& c : good) {
    const qz::ScanRegion r = qz::ParseScanRegion(c.text, known);
    EXPECT_EQ(r.chrom, c.chrom) << c.text;
    EXPECT_EQ(r.from, c.from) << c.text;
    EXPECT_EQ(r.to, c.to) << c.text;
  }
  // A list of regions (a comma that is no digit separator, the scan's rule)
  // is refused: the picture zooms into one.
  for (const char* bad : {"", "chr1:100", "chr1:0-10", "chr1:20-10", ":1-10", "HLA-A*01:02", "chr1,chr2",
                          "chr1:1,000-2,000,chr2", "chr1:1,00-2000"})
    EXPECT_THROW(qz::ParseScanRegion(bad, known), qz::ToolError) << bad;

  double a = 0, b = 0;
  qz::ParseKbRegion("20-40.5", a, b);
  EXPECT_DOUBLE_EQ(a, 20);
  EXPECT_DOUBLE_EQ(b, 40.5);
  qz::ParseKbRegion("50,300-50,400", a, b);
  EXPECT_DOUBLE_EQ(a, 50300);
  EXPECT_DOUBLE_EQ(b, 50400);
  for (const char* bad : {"20", "40-20", "20-20", "chr1:1-2", "x-2", "-5-3"})
    EXPECT_THROW(qz::ParseKbRegion(bad, a, b), qz::ToolError) << bad;
}

// A refused region is the record of --region, its value the token; a truth
// file's bad hotspot names the file and the hotspot as the place.
TEST(Readers, RefusalsCarryTheirOptionOrFileAndPlace) {
  struct Case {
    bool kb;
    std::string text, line;
  } cases[] = {
      {false, "", "--region: the region is empty"},
      {false, "chr1:20-10", "--region 'chr1:20-10': the end is before the start"},
      {false, "chr1,chr2",
       "--region 'chr1,chr2': one region only (a comma that is not a digit separator, as in 1,000,000, separates "
       "regions)"},
      {true, "a-b", "--region 'a-b', FROM: 'a' is not a number"},
      {true, "40-20", "--region '40-20': TO must be after FROM"},
  };
  for (const Case& c : cases) {
    double a = 0, b = 0;
    try {
      if (c.kb) qz::ParseKbRegion(c.text, a, b);
      else qz::ParseScanRegion(c.text, {"chr1"});
      ADD_FAILURE() << "read: " << c.text;
    } catch (const qz::ToolError& e) {
      EXPECT_EQ(std::string(e.what()), c.line);
      EXPECT_EQ(e.error().file, "") << c.line;
      EXPECT_EQ(e.error().place, "--region") << c.line;
      EXPECT_EQ(e.error().token, c.text) << c.line;
    }
  }
  Scratch dir;
  const std::string truth = dir.path + "/truth.txt";
  std::ofstream(truth) << "1 2 5\n4 3 10\n";
  try {
    qz::ReadTruthFile(truth);
    ADD_FAILURE() << "read a hotspot that ends before it starts";
  } catch (const qz::ToolError& e) {
    EXPECT_EQ(std::string(e.what()), truth + ": hotspot 2: the end is not after the start");
    EXPECT_EQ(e.error().file, truth);
    EXPECT_EQ(e.error().place, "hotspot 2");
  }
}

// Every prefix of a valid file: read, or refused with one line naming the
// file; never a crash or a read past the end (the sanitizer build checks).
TEST(Readers, EveryTruncationReadsOrFailsCleanly) {
  Scratch dir;
  ScanFiles f = WriteScan(
      dir, "t", std::string(kBedColumns) + "\tp_value\tq_value",
      {"chr1\t1000\t3000\tchr1_hs1\t500\t20.000\t40.000\t0.300\t1\trate_at_max\t0.01\t0.02",
       "chr1\t6000\t8000\tchr1_hs2\t500\t2.500\t30.000\t0.300\t1\t.\t.\t."},
      {"chr1\t0\t50000\t0.300"}, kWindowColumns,
      {"1\tchr1\t1\t50000\t1\t50000\t9\t9\t9\t10\thaplotypes\t0.300\t.\t2\t1\tok\t.\tchr1:50001-60000",
       "2\tchr1\t60001\t90000\t60001\t90000\t9\t9\t.\t10\thaplotypes\t.\t.\t.\t1\tfailed\ttoo few SNPs\t."});
  const std::string files[] = {f.bed, f.bedGraph, f.windows};
  for (const std::string& target : files) {
    const std::string full = Slurp(target);
    for (size_t n = 0; n < full.size(); ++n) {
      std::ofstream(target, std::ios::binary | std::ios::trunc) << full.substr(0, n);
      std::string svg;
      qz::Error record;
      if (!qz::RenderScanSvg(f.bed, f.bedGraph, f.windows, qz::PlotOptions(), svg, record)) {
        const std::string error = qz::FormatError(record);
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_NE(error.find(target), std::string::npos) << n << ": " << error;
      }
    }
    std::ofstream(target, std::ios::binary | std::ios::trunc) << full;
  }

  RegionSet set = WriteRegion(dir, "0\t5.000\t95.000\t0.200\t0.000\n1\t20.000\t30.000\t10.000\t40.000");
  const std::string paths[] = {set.results, set.locs, set.sites};
  for (const std::string& target : paths) {
    const std::string full = Slurp(target);
    for (size_t n = 0; n < full.size(); ++n) {
      std::ofstream(target, std::ios::binary | std::ios::trunc) << full.substr(0, n);
      qz::RegionFiles rf;
      rf.results = set.results;
      rf.locs = set.locs;
      rf.sites = set.sites;
      std::string svg;
      qz::Error record;
      if (!qz::RenderRegionSvg(rf, qz::PlotOptions(), svg, record)) {
        const std::string error = qz::FormatError(record);
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_NE(error.find(target), std::string::npos) << n << ": " << error;
      }
    }
    std::ofstream(target, std::ios::binary | std::ios::trunc) << full;
  }
}
