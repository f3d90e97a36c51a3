#include "scan_fixture.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>
#include <htslib/bgzf.h>
#include <htslib/tbx.h>

#include "scan_options.h"

namespace qz {

std::string WriteVcf(const TempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.path + "/" + name;
  const bool gz = name.size() > 7 && name.compare(name.size() - 7, 7, ".vcf.gz") == 0;
  if (!gz) return dir.File(name, text);
  BGZF* fp = bgzf_open(path.c_str(), "w");
  EXPECT_NE(fp, nullptr) << path;
  if (!fp) return path;
  EXPECT_EQ(bgzf_write(fp, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  EXPECT_EQ(bgzf_close(fp), 0);
  EXPECT_EQ(tbx_index_build(path.c_str(), 0, &tbx_conf_vcf), 0) << path;
  return path;
}

std::string VcfText(const std::vector<std::string>& samples, const std::string& records,
                    const std::string& chrom, long long length) {
  std::string s = "##fileformat=VCFv4.2\n";
  if (length > 0) s += "##contig=<ID=" + chrom + ",length=" + std::to_string(length) + ">\n";
  s += "##FILTER=<ID=q10,Description=\"Quality below 10\">\n"
       "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
       "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
  for (const std::string& n : samples) s += "\t" + n;
  return s + "\n" + records;
}

SimSet Simulate(const TempDir& dir, const std::string& name, const std::vector<std::string>& args) {
  SimSet s;
  s.dir = dir.path + "/" + name;
  s.sites = s.dir + "/sites.txt";
  s.locs = s.dir + "/locs.txt";
  s.vcf = s.dir + ".vcf.gz";
  std::vector<std::string> argv = {QZ_SIM_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {"-o", s.dir, "--vcf", s.vcf});
  RunResult r = RunProgram(argv);
  EXPECT_EQ(r.status, 0) << r.err;
  return s;
}

ScanFiles RunScan(const std::vector<std::string>& args, const std::string& prefix) {
  ScanFiles f;
  std::vector<std::string> argv = {QZ_SCAN_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {"--out", prefix});
  f.run = RunProgram(argv);
  f.bed = ReadFile(prefix + ".hotspots.bed");
  f.bedGraph = ReadFile(prefix + ".background.bedGraph");
  f.windows = ReadFile(prefix + ".windows.tsv");
  return f;
}

std::vector<std::string> BedRows(const std::string& bed) {
  std::vector<std::string> rows;
  for (const std::string& l : Lines(bed))
    if (!l.empty() && l[0] != '#') rows.push_back(l);
  return rows;
}

std::string WithoutSeconds(const std::string& windowsTsv) {
  std::vector<std::string> lines = Lines(windowsTsv);
  if (lines.empty()) return "";
  // The column named "seconds".
  int col = -1, k = 0;
  std::istringstream head(lines[0]);
  for (std::string name; std::getline(head, name, '\t'); ++k)
    if (name == "seconds") col = k;
  std::string out;
  for (const std::string& l : lines) {
    std::istringstream in(l);
    int c = 0;
    for (std::string f; std::getline(in, f, '\t'); ++c)
      if (c != col) out += f + "\t";
    out += "\n";
  }
  return out;
}

std::vector<std::string> ResultsAsBed(const std::string& results, const std::string& chrom) {
  std::vector<std::string> rows;
  std::vector<std::string> lines = Lines(results);
  for (size_t i = 1; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    int k = 0;
    double x = 0, y = 0;
    in >> k >> x >> y;
    rows.push_back(chrom + "\t" + std::to_string(std::llround(x * 1000)) + "\t" +
                   std::to_string(std::llround(y * 1000)));
  }
  return rows;
}

std::vector<std::string> ScanDefaultsForQuenzar() {
  const RunOptions run = ScanDefaultRun();
  char t[32];
  std::snprintf(t, sizeof t, "%g", run.llrThrd);
  return {"-F", std::to_string(run.maf), "-W", std::to_string(run.winLen), "-T", t, "-P",
          std::to_string(run.popuSize)};
}

}  // namespace qz
