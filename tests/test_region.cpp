// The region entry point: its record against the program's own output, its
// failures, the first-iteration choice, and runs in several threads at once.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <thread>

#include "readfile.h"
#include "region.h"
#include "testutil.h"
#include "workpool.h"

namespace {

struct Input {
  LikTable table;
  Sequ raw;
  Loci loci;
  std::string tableText;
  DataFiles files;
};

Input MakeInput(int numSeq, int n, int numSnp, double length, std::vector<double> hot,
                double missing, bool diploid, unsigned seed) {
  Input in;
  in.table = MakeLdTable(n, 26, 60.0);
  in.tableText = TableText(in.table);
  in.files = MakeLdData(numSeq, numSnp, length, hot, missing, diploid, seed);
  ParseDataFiles(in.files, in.raw, in.loci);
  return in;
}

RegionSettings Settings(double llrThrd = 2.0) {
  RegionSettings s;
  s.run.llrThrd = llrThrd;
  s.dataName = "sites";
  s.locsName = "locs";
  return s;
}

}  // namespace

// The record and the transcript are what the program prints and writes for
// the same files.
TEST(Region, RecordMatchesTheProgram) {
  TempDir dir;
  for (bool diploid : {false, true}) {
    Input in = MakeInput(12, 12, 50, 10.0, {3.0, 7.0}, diploid ? 0.02 : 0.0,
                         diploid, 9);
    std::ostringstream transcript;
    RegionResult res = AnalyseRegion(in.table, in.raw, in.loci, Settings(), transcript);
    ASSERT_TRUE(res.ok) << res.errorText;
    ASSERT_GE(res.hotspots.size(), 1u);
    RunResult run = RunProgram({QUENZAR_BIN, dir.File("t", in.tableText),
                                dir.File("l", in.files.locs), dir.File("s", in.files.sites),
                                dir.path + "/r", "-T", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir.path + "/r"), FormatRes(res));
    // The program's transcript is the readers' lines, the region's
    // transcript and the closing line.
    const size_t from = run.out.find("Calculate the MAF of each sites...");
    ASSERT_NE(from, std::string::npos);
    EXPECT_EQ(run.out.substr(from), transcript.str() + "Program done successfully.\n");
    // The selected SNPs and where they came from.
    ASSERT_EQ(res.selected.numSnp, static_cast<int>(res.selectedSite.size()));
    for (int k = 0; k < res.selected.numSnp; ++k)
      EXPECT_EQ(res.selected.pos[k], in.loci.pos[res.selectedSite[k]]);
    // The first iteration's choice is the first result line of the
    // transcript, and the first hotspot when it was accepted.
    ASSERT_TRUE(res.haveFirstBest);
    EXPECT_EQ(res.firstBest.inter.start, res.hotspots[0].inter.start);
    EXPECT_EQ(res.firstBest.gain, res.hotspots[0].gain);
    EXPECT_EQ(res.bkRateInd, res.hotspots.back().bkRateInd);
    EXPECT_GE(res.wholeRateInd, 0);
    EXPECT_EQ(res.numIteration, static_cast<int>(res.hotspots.size()) + 1);
  }
}

TEST(Region, FirstIterationOnlyStopsAfterTheFirstChoice) {
  Input in = MakeInput(12, 12, 50, 10.0, {3.0, 7.0}, 0.0, false, 9);
  std::ostringstream full, first;
  RegionResult a = AnalyseRegion(in.table, in.raw, in.loci, Settings(), full);
  RegionSettings s = Settings();
  s.firstIterationOnly = true;
  RegionResult b = AnalyseRegion(in.table, in.raw, in.loci, s, first);
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_EQ(b.numIteration, 1);
  EXPECT_EQ(b.firstBest.inter.start, a.firstBest.inter.start);
  EXPECT_EQ(b.firstBest.inter.end, a.firstBest.inter.end);
  EXPECT_EQ(b.firstBest.gain, a.firstBest.gain);
  EXPECT_EQ(b.wholeRateInd, a.wholeRateInd);
  // A threshold no gain reaches: the choice is still reported, rejected.
  s = Settings(1e9);
  std::ostringstream none;
  RegionResult c = AnalyseRegion(in.table, in.raw, in.loci, s, none);
  ASSERT_TRUE(c.ok);
  EXPECT_TRUE(c.hotspots.empty());
  EXPECT_TRUE(c.haveFirstBest);
  EXPECT_EQ(c.firstBest.gain, a.firstBest.gain);
}

TEST(Region, FailuresComeBackInTheRecord) {
  Input in = MakeInput(12, 12, 4, 3.0, {}, 0.0, false, 3);
  std::ostringstream transcript;
  RegionSettings s = Settings();
  s.program = "scan";
  RegionResult res = AnalyseRegion(in.table, in.raw, in.loci, s, transcript);
  EXPECT_FALSE(res.ok);
  EXPECT_EQ(res.errorText,
            "scan: locs: 4 SNPs pass the frequency threshold; the search needs at least 5\n");
  EXPECT_EQ(res.reason, "4 SNPs pass the frequency threshold; the search needs at least 5");
  // A site that shows one allele in the sample: two lines, the last one the
  // reason.
  Input mono = MakeInput(12, 12, 30, 6.0, {3.0}, 0.0, false, 4);
  for (int q = 0; q < mono.raw.numSeq; ++q) mono.raw.seq[q * mono.raw.numSnp] = '0';
  s.run.maf = -1;
  res = AnalyseRegion(mono.table, mono.raw, mono.loci, s, transcript);
  EXPECT_FALSE(res.ok);
  EXPECT_EQ(res.errorText.substr(0, 24), "DISCARD ONE BOOTSTRAP!!\n");
  EXPECT_EQ(res.reason.substr(0, 15), "selected SNP 1 ");
}

// Regions analysed in several threads at once, sharing one table, give what
// they give one at a time, and leave the standard streams alone.
TEST(Region, ThreadsAnalyseRegionsAtOnce) {
  std::vector<Input> inputs;
  for (int k = 0; k < 6; ++k)
    inputs.push_back(MakeInput(12, 12, 40 + 5 * k, 9.0, {2.5, 6.0}, k % 3 ? 0.02 : 0,
                               k % 2 == 1, 40 + k));
  std::vector<std::string> alone(inputs.size()), together(inputs.size());
  auto run = [&](size_t k, std::string& out) {
    std::ostringstream transcript;
    RegionResult res = AnalyseRegion(inputs[0].table, inputs[k].raw, inputs[k].loci, Settings(),
                                     transcript);
    out = transcript.str() + "\n" + (res.ok ? FormatRes(res) : res.errorText);
  };
  for (size_t k = 0; k < inputs.size(); ++k) {
    run(k, alone[k]);
    EXPECT_NE(alone[k].find("End of iteration."), std::string::npos) << alone[k];
  }
  const std::ios::fmtflags flags = std::cout.flags();
  std::vector<std::thread> threads;
  for (size_t k = 0; k < inputs.size(); ++k)
    threads.emplace_back([&, k]() { run(k, together[k]); });
  for (std::thread& t : threads) t.join();
  for (size_t k = 0; k < inputs.size(); ++k) EXPECT_EQ(together[k], alone[k]) << k;
  EXPECT_EQ(std::cout.flags(), flags);
}

// A region analysed on several threads (the pair curves, the set-up's fits
// and every sweep's candidates shared among them) gives the transcript and
// the record it gives on one, to the last bit: haplotypes with and without
// missing characters, genotypes, a first-iteration-only run, candidates
// inside one SNP interval, and a pool shared by regions analysed at once.
TEST(Region, SameOutcomeOnAnyThreadCount) {
  struct Case {
    const char* name;
    int numSeq, numSnp;
    double length, missing;
    bool diploid, firstOnly;
  };
  const Case cases[] = {
      {"complete haplotypes", 20, 160, 40.0, 0.0, false, false},
      {"haplotypes with missing characters", 20, 120, 30.0, 0.02, false, false},
      {"genotypes", 20, 110, 30.0, 0.01, true, false},
      {"first iteration only", 20, 160, 40.0, 0.0, false, true},
      {"SNPs sparser than candidates (the copy rule)", 20, 45, 60.0, 0.0, false, false},
  };
  auto outcome = [](const Input& in, RegionSettings s) {
    std::ostringstream transcript;
    const RegionResult res = AnalyseRegion(in.table, in.raw, in.loci, s, transcript);
    std::ostringstream rec;
    rec.precision(17);
    rec << transcript.str() << "\n" << (res.ok ? FormatRes(res) : res.errorText) << "\n"
        << res.wholeRateInd << " " << res.bkRateInd << " " << res.numIteration << " "
        << res.haveFirstBest << " " << res.firstBest.inter.start << " " << res.firstBest.inter.end
        << " " << res.firstBest.gain << " " << res.firstBest.rateInd << " " << res.hotSnpFrac
        << " " << res.hotLenFrac;
    for (const HotspotCall& h : res.hotspots) rec << " " << h.gain << " " << h.rateInd;
    return rec.str();
  };
  std::vector<Input> inputs;
  for (const Case& c : cases)
    inputs.push_back(MakeInput(c.numSeq, 20, c.numSnp, c.length, {8.0, 15.0, 27.0}, c.missing,
                               c.diploid, 61));
  std::vector<std::string> one;
  for (size_t k = 0; k < inputs.size(); ++k) {
    RegionSettings s = Settings();
    s.firstIterationOnly = cases[k].firstOnly;
    one.push_back(outcome(inputs[k], s));
    if (!cases[k].firstOnly) {
      EXPECT_NE(one[k].find("has been accepted"), std::string::npos) << cases[k].name;
    }
    for (int threads : {2, 8}) {
      s.threads = threads;
      EXPECT_EQ(outcome(inputs[k], s), one[k]) << cases[k].name << ", " << threads << " threads";
    }
  }
  // All of them at once on one pool of 5 threads, as a scan runs windows.
  WorkPool pool(5);
  std::vector<std::string> shared(inputs.size());
  pool.Tasks(static_cast<int>(inputs.size()), [&](int k) {
    RegionSettings s = Settings();
    s.firstIterationOnly = cases[k].firstOnly;
    s.pool = &pool;
    shared[static_cast<size_t>(k)] = outcome(inputs[static_cast<size_t>(k)], s);
  });
  for (size_t k = 0; k < inputs.size(); ++k) EXPECT_EQ(shared[k], one[k]) << cases[k].name;
}
