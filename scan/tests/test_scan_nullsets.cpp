// The calibrated scan in steps that share null sets (what the workflow runs):
// the facts of a plan's windows, one job per distinct null set, window jobs
// that read theirs, and the merge give the files of the scan in one process;
// the steps refuse facts, null sets and options that do not belong together.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "calibrate.h"
#include "region.h"
#include "size_history.h"
#include "scan_fixture.h"

namespace qz {
namespace {

const std::string kTable = std::string(QZ_SOURCE_DIR) + "/examples/lk_n12_t0.002.txt";

std::vector<std::string> Fields(const std::string& row) {
  std::istringstream in(row);
  std::vector<std::string> f;
  for (std::string x; std::getline(in, x, '\t');) f.push_back(x);
  return f;
}

RunResult Scan(const std::vector<std::string>& common, const std::vector<std::string>& more) {
  std::vector<std::string> argv = {QZ_SCAN_BIN};
  argv.insert(argv.end(), common.begin(), common.end());
  argv.insert(argv.end(), more.begin(), more.end());
  return RunProgram(argv);
}

// Window id to the key of its null set ("" for a window without one), from
// a facts file.
std::map<int, std::string> FactsKeys(const std::string& facts) {
  std::map<int, std::string> keys;
  for (const std::string& line : Lines(facts)) {
    if (line.empty() || line[0] == '#' || line.compare(0, 7, "window\t") == 0) continue;
    const std::vector<std::string> f = Fields(line);
    keys[std::atoi(f[0].c_str())] = f[1] == "ok" ? f[8] : "";
  }
  return keys;
}

// The data: a chromosome of genotypes with missing calls.
SimSet Data(const TempDir& dir) {
  return Simulate(dir, "g", {"-n", "12", "--length", "200", "--theta", "2", "--rho", "0.3", "--hotspot",
                             "50,52,150", "--hotspot", "120,122,150", "--genotypes", "--missing", "0.01",
                             "--seed", "17"});
}

std::vector<std::string> Common(const SimSet& s) {
  return {"--vcf", s.vcf, "--table", kTable, "--quiet", "--window-snps", "300", "--overlap-snps", "40",
          "-T", "15", "--calibrate", "9", "--fpr", "0.2"};
}

// A null-set job gets its key as text: every key reads back as itself (bins
// below zero for short windows, genotypes, missing fractions), and nothing
// else reads as a key.
TEST(ScanNullSets, KeysReadBackFromTheirText) {
  const std::vector<WindowFacts> facts = {
      {12, false, 300, 40.5, 66, 0.0, {}},
      {8, true, 2, 0.2, 0, 0.013, {}},
      {100, false, 30000, 5000, 199, 0.5, {}},
      {12, false, 300, 40.5, 66, 0.0, parse_size_history("0:1,0.02:0.1,0.06:1", "--sizes")}};
  for (const WindowFacts& f : facts) {
    const NullKey key = KeyOf(f);
    NullKey back;
    ASSERT_TRUE(ParseNullKey(key.Text(), back, f.history)) << key.Text();
    EXPECT_TRUE(back == key) << key.Text() << " read back as " << back.Text();
  }
  // A key of a size history reads back only under that history.
  const NullKey bottleneck = KeyOf(facts.back());
  NullKey other;
  EXPECT_FALSE(ParseNullKey(bottleneck.Text(), other)) << bottleneck.Text();
  EXPECT_FALSE(ParseNullKey(bottleneck.Text(), other, parse_size_history("0:1,0.02:0.2,0.06:1", "--sizes")));
  EXPECT_FALSE(ParseNullKey(KeyOf(facts.front()).Text(), other, facts.back().history));
  NullKey k;
  EXPECT_TRUE(ParseNullKey("n8:geno:s3:l-5:r0:m1", k) && k.lengthBin == -5 && k.genotypes);
  for (const std::string bad : {"", "n8:geno:s3:l-5:r0", "n8:geno:s3:l-5:r0:m1 ", "n8:geno:s3:l-5:r0:m1:x",
                                "n08:hap:s3:l5:r0:m1", "n8:Hap:s3:l5:r0:m1", "n+8:hap:s3:l5:r0:m1"})
    EXPECT_FALSE(ParseNullKey(bad, k)) << bad;
  // Bins no window gives, which would read outside the trial rates or give
  // the simulator no region, beside the last ones windows give: the top
  // trial rate, a window of no length, missing calls just short of all.
  const int numTrial = static_cast<int>(TrialRates().size());
  const NullKey top = KeyOf({8, false, 3, 0.0, numTrial - 1, 0.999, {}});
  const std::string edge = top.Text();
  EXPECT_TRUE(ParseNullKey(edge, k)) << edge;
  EXPECT_TRUE(ParseNullKey("n8:hap:s95:l109:r0:m-1", k));
  auto with = [](NullKey key, int NullKey::*bin, int value) {
    key.*bin = value;
    return key.Text();
  };
  const std::vector<std::string> outside = {
      with(top, &NullKey::rateBin, top.rateBin + 1), with(top, &NullKey::rateBin, -1),
      with(top, &NullKey::missingBin, top.missingBin + 1), with(top, &NullKey::missingBin, -2),
      with(top, &NullKey::lengthBin, top.lengthBin - 1), with(top, &NullKey::lengthBin, 110),
      with(top, &NullKey::siteBin, -1), with(top, &NullKey::siteBin, 96)};
  for (const std::string& bad : outside)
    EXPECT_FALSE(ParseNullKey(bad, k)) << bad;
}

TEST(ScanNullSets, StepsThatShareNullSetsGiveTheFilesOfOneProcess) {
  TempDir dir;
  const SimSet s = Data(dir);
  for (const bool calibratedThreshold : {false, true}) {
    SCOPED_TRACE(calibratedThreshold ? "--threshold calibrated" : "fixed threshold");
    std::vector<std::string> common = Common(s);
    if (calibratedThreshold) common.insert(common.end(), {"--threshold", "calibrated"});
    const std::string d = dir.path + (calibratedThreshold ? "/cal" : "/fixed");
    ASSERT_EQ(std::system(("mkdir -p '" + d + "'").c_str()), 0);
    ScanFiles one = RunScan(common, d + "/one");
    ASSERT_EQ(one.run.status, 0) << one.run.err;
    ASSERT_GE(Lines(one.windows).size(), 5u);
    ASSERT_EQ(Scan(common, {"--make-plan", d + "/plan.tsv"}).status, 0);
    RunResult f = Scan(common, {"--plan", d + "/plan.tsv", "--make-facts", d + "/facts.tsv", "--threads", "3"});
    ASSERT_EQ(f.status, 0) << f.err;
    const std::map<int, std::string> keys = FactsKeys(ReadFile(d + "/facts.tsv"));
    ASSERT_EQ(keys.size() + 1, Lines(one.windows).size());
    std::set<std::string> distinct;
    for (const auto& k : keys) distinct.insert(k.second);
    // Each window's key is the null group the one-process scan gave it.
    const std::vector<std::string> header = Fields(Lines(one.windows)[0]);
    const size_t group = static_cast<size_t>(
        std::find(header.begin(), header.end(), "null_group") - header.begin());
    ASSERT_LT(group, header.size());
    for (size_t w = 1; w < Lines(one.windows).size(); ++w) {
      const std::vector<std::string> row = Fields(Lines(one.windows)[w]);
      ASSERT_LT(group, row.size());
      EXPECT_EQ(row[group], keys.at(static_cast<int>(w))) << Lines(one.windows)[w];
    }
    // The null sets without the VCF: the table, options and key suffice.
    std::vector<std::string> nullOptions(common.begin() + 2, common.end());
    for (const std::string& key : distinct) {
      RunResult n = Scan(nullOptions, {"--null-set", key, "--threads", "4", "--out", d + "/nulls." + key});
      ASSERT_EQ(n.status, 0) << n.err;
    }
    std::vector<std::string> merge = {"--plan", d + "/plan.tsv", "--merge", "--quiet", "--calibrate", "9",
                                      "--fpr", "0.2", "--out", d + "/merged"};
    for (int w = static_cast<int>(keys.size()); w >= 1; --w) {
      const std::string part = d + "/part" + std::to_string(w);
      RunResult r = Scan(common, {"--plan", d + "/plan.tsv", "--window", std::to_string(w), "--facts",
                                  d + "/facts.tsv", "--nulls", d + "/nulls." + keys.at(w), "--out", part});
      ASSERT_EQ(r.status, 0) << r.err;
      merge.push_back(part);
    }
    RunResult m = Scan({}, merge);
    ASSERT_EQ(m.status, 0) << m.err;
    EXPECT_EQ(ReadFile(d + "/merged.hotspots.bed"), one.bed);
    EXPECT_EQ(ReadFile(d + "/merged.background.bedGraph"), one.bedGraph);
    EXPECT_EQ(WithoutSeconds(ReadFile(d + "/merged.windows.tsv")), WithoutSeconds(one.windows));
    EXPECT_GE(BedRows(one.bed).size(), 1u);
  }
}

void WriteFile(const std::string& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Replaces the first occurrence of from in the file by to.
void Edit(const std::string& file, const std::string& from, const std::string& to) {
  std::string text = ReadFile(file);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  WriteFile(file, text);
}

TEST(ScanNullSets, MismatchedFactsNullSetsAndOptionsAreRefused) {
  TempDir dir;
  const SimSet s = Data(dir);
  const std::vector<std::string> common = Common(s);
  const std::string d = dir.path;
  ASSERT_EQ(Scan(common, {"--make-plan", d + "/plan.tsv"}).status, 0);
  ASSERT_EQ(Scan(common, {"--plan", d + "/plan.tsv", "--make-facts", d + "/facts.tsv"}).status, 0);
  const std::map<int, std::string> keys = FactsKeys(ReadFile(d + "/facts.tsv"));
  ASSERT_GE(keys.size(), 2u);
  // A window whose key differs from window 1's.
  int other = 0;
  for (const auto& k : keys)
    if (k.second != keys.at(1) && !k.second.empty()) other = k.first;
  ASSERT_GT(other, 0) << "every window has one key: the data no longer show a mismatch";
  for (const int w : {1, other})
    ASSERT_EQ(Scan(common, {"--null-set", keys.at(w), "--out", d + "/n" + std::to_string(w)}).status, 0);
  // Facts and a null set with another seed (the same keys, other nulls).
  std::vector<std::string> seed2 = common;
  seed2.insert(seed2.end(), {"--seed", "2"});
  ASSERT_EQ(Scan(seed2, {"--make-plan", d + "/plan2.tsv"}).status, 0);
  ASSERT_EQ(Scan(seed2, {"--plan", d + "/plan2.tsv", "--make-facts", d + "/facts2.tsv"}).status, 0);
  ASSERT_EQ(Scan(seed2, {"--null-set", keys.at(1), "--out", d + "/seed2"}).status, 0);
  // Damaged copies: a truncated null set, a window's one-rate fit changed.
  const std::string n1 = ReadFile(d + "/n1");
  WriteFile(d + "/short", n1.substr(0, n1.rfind('\n', n1.size() - 2) + 1));  // the last gain cut off
  WriteFile(d + "/facts_rate", ReadFile(d + "/facts.tsv"));
  {
    std::vector<std::string> row = Fields(Lines(ReadFile(d + "/facts.tsv"))[3]);
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) line += (i ? "\t" : "") + row[i];
    row[6] = std::to_string(std::atoi(row[6].c_str()) + 1);
    std::string changed;
    for (size_t i = 0; i < row.size(); ++i) changed += (i ? "\t" : "") + row[i];
    Edit(d + "/facts_rate", line, changed);
  }

  auto window = [&](int w, const std::string& facts, const std::string& nulls) {
    std::vector<std::string> a = {"--plan", d + "/plan.tsv", "--window", std::to_string(w), "--facts", facts};
    if (!nulls.empty()) a.insert(a.end(), {"--nulls", nulls});
    return a;
  };
  struct Case {
    std::vector<std::string> base, args;
    std::string message;
  };
  std::vector<std::string> ff = common;
  ff.insert(ff.end(), {"-T", "20"});
  const std::vector<Case> cases = {
      {common, window(1, d + "/facts.tsv", d + "/n" + std::to_string(other)), "is not window 1's"},
      {common, window(1, d + "/facts.tsv", ""), "window 1 needs its null set " + keys.at(1)},
      {common, window(1, d + "/facts.tsv", d + "/seed2"), "the null set was simulated with other options"},
      {common, window(1, d + "/facts.tsv", d + "/short"), "(an unfinished file?)"},
      {common, window(1, d + "/facts_rate", d + "/n1"), "window 1 differs from the facts"},
      {common, window(1, d + "/facts2.tsv", d + "/n1"), "the facts were found with other options"},
      {ff, window(1, d + "/facts.tsv", d + "/n1"), "the plan was made with other options"},
      {common, window(1, d + "/plan.tsv", d + "/n1"), "not a quenzar-scan facts file"},
      {common, {"--null-set", "n12:hap:s24"}, "is not a null set's key"},
      {common, {"--null-set", "n12:hap:s024:l10:r12:m-1"}, "is not a null set's key"},
      {common, {"--null-set", "n12:dip:s24:l10:r12:m-1"}, "is not a null set's key"},
      {common, {"--null-set", "n14:hap:s24:l10:r12:m-1"}, "for 12 haplotypes"},
      {{"--table", kTable}, {"--null-set", keys.at(1)}, "--null-set is for calibrated scans"},
      {common, {"--plan", d + "/plan.tsv", "--null-set", keys.at(1)}, "--plan goes with --window, --merge or --make-facts"},
      {{"--vcf", s.vcf, "--table", kTable}, {"--plan", d + "/plan.tsv", "--make-facts", d + "/x"},
       "--make-facts is for calibrated scans"},
      {common, {"--make-facts", d + "/x"}, "--make-facts needs --plan FILE"},
      {common, {"--plan", d + "/plan.tsv", "--make-facts", d + "/x", "--window", "1"}, "give one of"},
  };
  for (const Case& c : cases) {
    const std::string out = d + "/out";
    std::vector<std::string> args = c.args;
    if (std::find(args.begin(), args.end(), "--make-facts") == args.end())
      args.insert(args.end(), {"--out", out});
    RunResult r = Scan(c.base, args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(out)) << c.message;
    EXPECT_FALSE(FileExists(d + "/x")) << c.message;
  }
}

}  // namespace
}  // namespace qz
