#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ms_format.h"

namespace qz {
namespace {

// scrm's layout: the command, the seeds, a blank line, then the replicate.
const char* kHead = "scrm 3 1 -t 5 -seed 7\n7\n\n//\n";

long long ToBp(double x) { return std::llround(x * 1000.0); }

TEST(MsFormat, ReadsTheSampleAndDropsRepeatedBp) {
  // 0.0012 and 0.0014 both round to bp 1: the second is dropped; 0.0004
  // rounds to bp 0, no 1-based position: dropped too.
  const std::string text = std::string(kHead) +
                           "segsites: 4\npositions: 0.0004 0.0012 0.0014 0.5\n"
                           "0110\n1011\n0001\n\n//\nsegsites: 1\npositions: 0.9\n1\n1\n1\n";
  MsSample ms;
  ASSERT_EQ(ReadMs(text, 3, ms), MsProblem::kNone);
  EXPECT_EQ(ms.segsites, 4);
  ASSERT_EQ(ms.rows.size(), 3u);  // the first replicate only
  EXPECT_EQ(ms.rows[1], "1011");
  const SnpData d = SnpsFromMs(ms, ToBp);
  EXPECT_EQ(d.numHap, 3);
  EXPECT_EQ(d.posMilli, (std::vector<long long>{1, 500}));
  EXPECT_EQ(d.dropped, 2);
  // Kept columns 1 and 3 of each row.
  EXPECT_EQ(d.at(0, 0), 1);
  EXPECT_EQ(d.at(0, 1), 0);
  EXPECT_EQ(d.at(1, 0), 0);
  EXPECT_EQ(d.at(1, 1), 1);
  EXPECT_EQ(d.at(2, 0), 0);
  EXPECT_EQ(d.at(2, 1), 1);
}

TEST(MsFormat, NoSegregatingSitesIsAnEmptySample) {
  MsSample ms;
  ASSERT_EQ(ReadMs(std::string(kHead) + "segsites: 0\n\n", 3, ms), MsProblem::kNone);
  const SnpData d = SnpsFromMs(ms, ToBp);
  EXPECT_EQ(d.numHap, 3);
  EXPECT_EQ(d.num_snp(), 0u);
}

TEST(MsFormat, MalformedBlocksAreNamed) {
  struct Case {
    const char* body;
    MsProblem problem;
  };
  const Case cases[] = {
      {"", MsProblem::kNoSample},
      {"segsites: x\n", MsProblem::kNoSample},
      {"positions: 0.1\n010\n", MsProblem::kNoSample},           // no segsites line
      {"segsites: 2\n01\n10\n11\n", MsProblem::kPositions},     // no positions line
      {"segsites: 2\npositions: 0.1\n0\n1\n1\n", MsProblem::kPositions},
      {"segsites: 2\npositions: 0.1 abc\n01\n10\n11\n", MsProblem::kPositions},
      {"segsites: 2\npositions: 0.1 0.2\n01\n10\n", MsProblem::kRowCount},
      {"segsites: 2\npositions: 0.1 0.2\n01\n1\n11\n", MsProblem::kRowLength},
      {"segsites: 2\npositions: 0.1 0.2\n01\n1x\n11\n", MsProblem::kRowLength},
  };
  for (const Case& c : cases) {
    MsSample ms;
    EXPECT_EQ(ReadMs(std::string(kHead) + c.body, 3, ms), c.problem) << c.body;
  }
  // Without the "//" line there is no replicate, whatever follows.
  MsSample ms;
  EXPECT_EQ(ReadMs("segsites: 1\npositions: 0.5\n0\n1\n1\n", 3, ms), MsProblem::kNoSample);
  // The rows read stay for the caller's message.
  ReadMs(std::string(kHead) + "segsites: 1\npositions: 0.5\n0\n1\n", 3, ms);
  EXPECT_EQ(ms.rows.size(), 2u);
}

TEST(MsFormat, CommandLineKeepsTheOptionOrder) {
  ScrmRun run;
  run.numHap = 20;
  run.theta = 200;
  run.rho = 100;
  run.bp = 200000;
  run.absolute = true;
  run.precision = 12;
  run.rates = {{99000, 2000}};
  run.sizes = {{0.01, 0.1}};
  run.seeds = {5, 6};
  EXPECT_EQ(ScrmCommand(run), "scrm 20 1 -t 200 -r 100 200000 -SC abs -p 12 -sr 99000 2000 -eN 0.01 0.10000000000000001 -seed 5 6");
  run.seedFirst = true;
  run.absolute = false;
  run.rates.clear();
  run.real = "%.6f";
  EXPECT_EQ(ScrmCommand(run), "scrm 20 1 -t 200.000000 -r 100.000000 200000 -p 12 -seed 5 6 -eN 0.010000 0.100000");
}

TEST(MsFormat, RunCommandReportsTheExitStatus) {
  std::string out;
  EXPECT_EQ(RunCommand("printf 'a\\nb'", out), CommandStatus::kOk);
  EXPECT_EQ(out, "a\nb");
  EXPECT_EQ(RunCommand("echo partial; exit 3", out), CommandStatus::kFailed);
  EXPECT_EQ(out, "partial\n");
}

}  // namespace
}  // namespace qz
