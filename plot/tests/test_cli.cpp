// quenzar-plot's command line: bad options and bad files give exit status 1
// and one line on standard error naming the option or the file and line,
// and leave no picture behind; --png goes through rsvg-convert, or says
// what to install; the library call the scan makes writes PREFIX.svg.
#include <gtest/gtest.h>

#include <dirent.h>

#include <iostream>

#include <algorithm>
#include <set>

#include "plot.h"
#include "plot_testutil.h"

using namespace qzt;

namespace {

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    closedir(d);
  }
  return names;
}

const char* kGoodResults = "0\t5.000\t95.000\t0.200\t0.000\n1\t20.000\t30.000\t10.000\t40.000";

std::vector<std::string> GoodScanRows() {
  return {"chr1\t1000\t3000\tchr1_hs1\t500\t20.000\t40.000\t0.300\t1\t."};
}

}  // namespace

TEST(Cli, BadCommandLinesAndFilesFailWithOneLine) {
  Scratch dir;
  RegionSet set = WriteRegion(dir, kGoodResults);
  ScanFiles scan = WriteScan(dir, "s", kBedColumns, GoodScanRows(), {"chr1\t0\t50000\t0.300"}, kWindowColumns,
                             {"1\tchr1\t1\t50000\t1\t50000\t9\t9\t9\t10\thaplotypes\t0.300\t.\t1\t1\tok\t.\t."});
  const std::string out = dir.path + "/out.svg";
  const std::vector<std::string> region = {"region", "--results", set.results, "--locs", set.locs,
                                           "--sites", set.sites, "--out", out};
  const std::vector<std::string> scanArgs = {"scan", "--prefix", dir.path + "/s", "--out", out};
  auto with = [](std::vector<std::string> base, const std::vector<std::string>& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };
  // A scan whose one file is replaced by the given text.
  auto badScan = [&](const std::string& which, const std::string& text) {
    const std::string p = dir.path + "/b" + std::to_string(Listing(dir.path).size());
    for (const char* ext : {".hotspots.bed", ".background.bedGraph", ".windows.tsv"}) {
      const std::string from = dir.path + "/s" + ext;
      dir.File(p.substr(dir.path.size() + 1) + ext, which == ext ? text : Slurp(from));
    }
    return std::vector<std::string>{"scan", "--prefix", p, "--out", out};
  };
  auto badRegion = [&](const std::string& flag, const std::string& name, const std::string& text) {
    std::vector<std::string> args = region;
    const std::string path = dir.File(name, text);
    for (size_t k = 0; k + 1 < args.size(); ++k)
      if (args[k] == flag) args[k + 1] = path;
    if (std::find(args.begin(), args.end(), flag) == args.end()) args = with(args, {flag, path});
    return args;
  };
  const std::string bedHead = "# scan\n" + std::string(kBedColumns) + "\n";
  const std::string winHead = std::string(kWindowColumns) + "\n";

  struct Case {
    std::vector<std::string> args;
    std::string needle;
  } cases[] = {
      {{}, "give a mode"},
      {{"draw"}, "unknown mode 'draw'"},
      {with(region, {"--bogus"}), "unknown option '--bogus'"},
      {with(scanArgs, {"--results", set.results}), "unknown option '--results' for scan"},
      {{"scan", "--prefix"}, "option --prefix needs a value"},
      {{"region", "--results", set.results, "--locs", set.locs, "--sites", set.sites}, "--out FILE.svg is required"},
      {{"region", "--locs", set.locs, "--sites", set.sites, "--out", out}, "--results is required"},
      {{"scan", "--bed", scan.bed, "--out", out}, "--bedgraph and --windows"},
      {with(scanArgs, {"--bed", scan.bed}), "not both"},
      {with(region, {"--width", "wide"}), "--width: 'wide' is not an integer"},
      {with(region, {"--width", "10"}), "--width 10: give 400 to 20000"},
      {with(region, {"--height=99999"}), "--height 99999"},
      {with(region, {"--maf", "0.7"}), "--maf"},
      // The numbers are checked before any other part of the command line,
      // each refusal giving the value as written; --height 0 is the default.
      {{"region", "--width", "-5"}, "--width -5: give 400 to 20000 pixels"},
      {{"scan", "--height", "0", "--width", "20001"}, "--width 20001: give 400 to 20000 pixels"},
      {{"region", "--maf", "0.5"}, "--maf must lie in [0, 0.5), as Quenzar's -F"},
      {with(region, {"--region", "chr1:1-100"}), "takes FROM-TO in kb"},
      {with(region, {"--region", "40-20"}), "TO must be after FROM"},
      {with(scanArgs, {"--region", "chr1:100"}), "give CHR:FROM-TO"},
      {with(scanArgs, {"--region", "chr1:500-100"}), "the end is before the start"},
      {with(scanArgs, {"--region", "chrQ:1-100"}), "chromosome 'chrQ' is in none of"},
      {with(scanArgs, {"--region", "chrQ"}), "; they hold chr1"},
      {with(scanArgs, {"--region", "chr1,chr2"}), "one region only"},
      // Region inputs.
      {{"region", "--results", dir.path + "/missing.txt", "--locs", set.locs, "--sites", set.sites, "--out", out},
       "missing.txt: cannot open the results file"},
      {badRegion("--results", "r1.txt", ""), "r1.txt: the results file is empty"},
      {badRegion("--results", "r2.txt", "0\t5.000\t95.000\t0.200\t0.000\n1\t20.000\tabc\t10.000\t40.000"),
       "r2.txt line 2, end: 'abc' is not a number"},
      {badRegion("--results", "r3.txt", "0\t5.000\t95.000\t0.200\t0.000\n5\t20.000\t30.000\t10.000\t40.000"),
       "r3.txt line 2: index 5 where 1 is expected"},
      {badRegion("--results", "r4.txt", "0\t5.000\t95.000\t0.200"), "r4.txt line 1: 4 fields where 5"},
      {badRegion("--results", "r5.txt", "0\t5.000\t95.000\t0.200\t0.000\n1\t30.000\t20.000\t10.000\t40.000"),
       "r5.txt line 2: the hotspot's end (20.000) is not after its start (30.000)"},
      {badRegion("--results", "r6.txt", "0\t5.000\t95.000\t-1\t0.000"), "r6.txt line 1, rate: '-1' is negative"},
      {badRegion("--locs", "l1.txt", "9 100 L\n1\n2\n3\n4\n5\n6\n7\n8\n9\n"), "the header lists 9 SNPs"},
      {badRegion("--locs", "l2.txt", "10 100 L\n1\n2\n3\n4\n5\n6\n7\nx\n9\n10\n"), "l2.txt: position 8 of 10 cannot be read"},
      {badRegion("--locs", "l3.txt", "10 100 X\n"), "l3.txt: the locs file's header must end in 'L'"},
      {badRegion("--locs", "l4.txt", "10 100 L\n1\n2\n3\n4\n5\n6\n7\n3\n9\n10\n"), "l4.txt: SNP positions must not decrease"},
      {badRegion("--sites", "s1.txt", "4 10 1\n>a\n0101010101\n>b\n10101x1010\n>c\n0011001100\n>d\n1100110011\n"),
       "s1.txt: record 2 (starting on line 4), site 6"},
      {badRegion("--sites", "s2.txt", "400000 100000 1\n>a\n0\n"), "s2.txt: the header announces 40000000000 allele characters"},
      {badRegion("--truth", "t1.txt", "10\t20\n"), "t1.txt line 1: expected START END RATE"},
      {badRegion("--truth", "t2.txt", "30\t20\t5\n"), "t2.txt: hotspot 1: the end is not after the start"},
      {with(region, {"--truth", dir.path + "/nothing.txt"}), "nothing.txt: cannot open the truth file"},
      {with(region, {"--compare", dir.path}), "cannot read the results file: it is a folder"},
      // Scan inputs.
      {badScan(".hotspots.bed", bedHead + "chr1\tx\t3000\th\t1\t20\t40\t0.3\t1\t.\n"), "hotspots.bed line 3, start: 'x' is not an integer"},
      {badScan(".hotspots.bed", bedHead + "chr1\t\x1b[31m\r\t3000\th\t1\t20\t40\t0.3\t1\t.\n"),
       "hotspots.bed line 3, start: '?[31m?' is not an integer"},
      {badScan(".hotspots.bed", bedHead + "chr1\t1000\t3000\th\t1\t20\t40\t0.3\t1\n"),
       "hotspots.bed line 3: 9 tab-separated fields where the header (line 2) names 10 columns"},
      {badScan(".hotspots.bed", bedHead + "chr1\t3000\t3000\th\t1\t20\t40\t0.3\t1\t.\n"), "line 3: the end 3000 is not after the start 3000"},
      {badScan(".hotspots.bed", "#chrom\tstart\tend\tname\tscore\tgain\tbackground\twindow\tflag\n"),
       "hotspots.bed line 1: the header names no column 'rate'"},
      {badScan(".hotspots.bed", "chr1\t1000\t3000\n"), "hotspots.bed line 1: a hotspot line comes before"},
      {badScan(".hotspots.bed", std::string(kBedColumns) + "\tp_value\nchr1\t1000\t3000\th\t1\t20\t40\t0.3\t1\t.\t1.5\n"),
       "hotspots.bed line 2, p_value: '1.5' is not in [0, 1]"},
      {badScan(".background.bedGraph", "track type=bedGraph\nchr1\t0\t50000\n"), "bedGraph line 2: 3 tab-separated fields where 4"},
      {badScan(".background.bedGraph", "chr1\t0\t50000\tfast\n"), "bedGraph line 1, value: 'fast' is not a number"},
      {badScan(".windows.tsv", winHead + "1\tchr1\t1\t50000\t1\t50000\t9\t9\t9\t10\thaplotypes\t0.3\t.\t1\t1\tmaybe\t.\t.\n"),
       "windows.tsv line 2, status: 'maybe' where ok or failed"},
      {badScan(".windows.tsv", winHead + "1\tchr1\t1\t50000\t.\t50000\t9\t9\t9\t10\thaplotypes\t0.3\t.\t1\t1\tok\t.\t.\n"),
       "windows.tsv line 2: an analysed window needs its core_from and core_to"},
      {badScan(".windows.tsv", winHead + "1\tchr1\t1\t50000\t900\t50\t9\t9\t9\t10\thaplotypes\t0.3\t.\t1\t1\tok\t.\t.\n"),
       "windows.tsv line 2: core_to 50 is before core_from 900"},
      {badScan(".windows.tsv", "window\tchrom\tfirst_bp\tlast_bp\tcore_from\tstatus\treason\n"), "windows.tsv line 1: the header names no column 'core_to_bp1'"},
      {badScan(".windows.tsv", ""), "windows.tsv: the windows table is empty"},
      {{"scan", "--prefix", dir.path + "/absent", "--out", out}, "absent.hotspots.bed: cannot open the hotspot BED file"},
      // The picture cannot be written.
      {with(std::vector<std::string>(region.begin(), region.end() - 2), {"--out", dir.path + "/no/such/folder/p.svg"}),
       "p.svg: cannot write the picture"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    Outcome o = Plot(c.args);
    EXPECT_EQ(o.status, 1) << line;
    EXPECT_EQ(o.err.rfind("quenzar-plot: ", 0), 0u) << line << "\n" << o.err;
    EXPECT_NE(o.err.find(c.needle), std::string::npos) << line << "\n" << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << line << "\n" << o.err;
    EXPECT_EQ(o.out, "") << line;
    EXPECT_FALSE(Exists(out)) << line;
    if (getenv("QZ_PLOT_SHOW_ERRORS")) std::cout << o.err;
  }
}

TEST(Cli, FailureKeepsTheOldPictureAndLeavesNoTemporaryFile) {
  Scratch dir;
  RegionSet set = WriteRegion(dir, kGoodResults);
  const std::string out = dir.File("out.svg", "old picture");
  const std::set<std::string> before = Listing(dir.path);
  const std::string bad = dir.File("bad.txt", "0\t5.000\t95.000\t0.200\t0.000\n1\t20.000");
  Outcome o = Plot({"region", "--results", bad, "--locs", set.locs, "--sites", set.sites, "--out", out});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(Slurp(out), "old picture");
  std::set<std::string> after = Listing(dir.path);
  after.erase("bad.txt");
  EXPECT_EQ(after, before);
}

TEST(Cli, RegionRunPrintsOnlyWhatItWrote) {
  Scratch dir;
  RegionSet set = WriteRegion(dir, kGoodResults);
  const std::string out = dir.path + "/p.svg";
  Outcome o = Plot({"region", "--results", set.results, "--locs", set.locs, "--sites", set.sites, "--out", out});
  ASSERT_EQ(o.status, 0) << o.err;
  // The core readers' progress text is swallowed.
  EXPECT_EQ(o.out, "quenzar-plot: wrote " + out + "\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(Slurp(out).rfind("<?xml", 0), 0u);
}

TEST(Cli, HelpGoesToStandardOutput) {
  Outcome o = Plot({"--help"});
  EXPECT_EQ(o.status, 0);
  for (const char* needle : {"usage: quenzar-plot region", "quenzar-plot scan --prefix", "--region", "--png",
                             "--width", "--height", "librsvg2-bin"})
    EXPECT_NE(o.out.find(needle), std::string::npos) << needle;
  EXPECT_EQ(Plot({"scan", "-h"}).status, 0);
}

TEST(Cli, PngThroughRsvgConvert) {
  if (!NeedTool("rsvg-convert", "librsvg2-bin")) return;
  Scratch dir;
  RegionSet set = WriteRegion(dir, kGoodResults);
  // Names that a shell or an option parser would take apart.
  const std::string svg = dir.path + "/a b;$(x).svg";
  const std::string png = dir.path + "/-p 'q'.png";
  Outcome o = Plot({"region", "--results", set.results, "--locs", set.locs, "--sites", set.sites, "--out", svg,
                    "--png", png, "--width", "640", "--height", "300"});
  ASSERT_EQ(o.status, 0) << o.err;
  Image img = ReadPng(png);
  ASSERT_TRUE(img.ok);
  EXPECT_EQ(img.width, 640);
  EXPECT_EQ(img.height, 300);
  EXPECT_EQ(Listing(dir.path), (std::set<std::string>{"res.txt", "locs.txt", "sites.txt", "a b;$(x).svg", "-p 'q'.png"}));
}

TEST(Cli, PngWithoutRsvgConvertSaysWhatToInstall) {
  Scratch dir;
  RegionSet set = WriteRegion(dir, kGoodResults);
  const std::string svg = dir.path + "/p.svg", png = dir.path + "/p.png";
  Outcome o = Plot({"region", "--results", set.results, "--locs", set.locs, "--sites", set.sites, "--out", svg,
                    "--png", png},
                   {"PATH=" + dir.path + "/empty"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("install Debian's librsvg2-bin"), std::string::npos) << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  EXPECT_FALSE(Exists(svg));
  EXPECT_FALSE(Exists(png));

  // The library says the same.
  qz::Error error;
  const char* path = getenv("PATH");
  const std::string saved = path ? path : "";
  setenv("PATH", (dir.path + "/empty").c_str(), 1);
  EXPECT_EQ(qz::FindRsvgConvert(), "");
  EXPECT_FALSE(qz::RenderPng(svg, png, error));
  setenv("PATH", saved.c_str(), 1);
  EXPECT_NE(qz::FormatError(error).find("librsvg2-bin"), std::string::npos) << qz::FormatError(error);
  EXPECT_EQ(error.file, png);
}

TEST(Cli, ScanLibraryCallWritesPrefixSvg) {
  Scratch dir;
  WriteScan(dir, "run", kBedColumns, GoodScanRows(), {"chr1\t0\t50000\t0.300"}, kWindowColumns,
            {"1\tchr1\t1\t50000\t1\t50000\t9\t9\t9\t10\thaplotypes\t0.300\t.\t1\t1\tok\t.\t."});
  qz::Error error;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const bool ok = qz::PlotScanPrefix(dir.path + "/run", qz::PlotOptions(), error);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(ok) << qz::FormatError(error);
  EXPECT_NE(Slurp(dir.path + "/run.svg").find("chr1_hs1"), std::string::npos);

  qz::PlotOptions narrow;
  narrow.width = 5;
  EXPECT_FALSE(qz::PlotScanPrefix(dir.path + "/run", narrow, error));
  EXPECT_NE(qz::FormatError(error).find("--width 5"), std::string::npos) << qz::FormatError(error);
  EXPECT_EQ(error.place, "--width");
  EXPECT_EQ(error.token, "5");
  EXPECT_FALSE(qz::PlotScanPrefix(dir.path + "/none", qz::PlotOptions(), error));
  EXPECT_NE(qz::FormatError(error).find("none.hotspots.bed: cannot open"), std::string::npos)
      << qz::FormatError(error);
  EXPECT_FALSE(Exists(dir.path + "/none.svg"));
}
