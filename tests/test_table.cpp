// The lookup-table readers: header, rate grid, rows, and every way a table
// can be broken.
#include <gtest/gtest.h>

#include <sstream>

#include "quenzar.h"
#include "readfile.h"
#include "testutil.h"

namespace {

// Loads a table from text through the three readers, as a run does.
bool LoadText(const std::string& text, LikTable& t, std::string& out) {
  std::istringstream in(text);
  testing::internal::CaptureStdout();
  bool ok = ReadBasicPara(in, t, "tab");
  if (ok) {
    t.rateGrid.assign(t.numRate, 0.0);
    ok = ReadRecombRate(in, t, "tab");
  }
  if (ok) {
    RetouchRecombRate(t);
    t.configCounts.assign(4 * t.numConfig, 0);
    t.configLik.assign(static_cast<size_t>(t.numConfig) * t.numRate, 0.0);
    ok = ReadLik(in, t, "tab");
  }
  out = testing::internal::GetCapturedStdout();
  return ok;
}

}  // namespace

TEST(LookupTable, OddLayoutsAreRead) {
  // Header tokens spread over lines, a label with a capital O before the "o",
  // a row number before "#", text between the counts and ":", line breaks
  // inside the likelihoods, Windows line ends.
  std::string text =
      "2\n2 1\r\n 0.01\n5 100.0\r\nLabel: Our Rho 0.5 1 2 4 8\n"
      "12 # 1 0 0 1 junk : -1 -2\n -3 -4 -5\r\n"
      "#0 1 1 0:-6 -7 -8 -9 -10\n";
  LikTable t;
  std::string out;
  ASSERT_TRUE(LoadText(text, t, out));
  EXPECT_EQ(out,
            "Reading basic parameters from likelihood file... OK!\n"
            "Reading the recombination rates... OK!\n"
            "Reading the haplotype combinations and the likelihoods... OK!\n");
  EXPECT_EQ(t.numHap, 2);
  EXPECT_EQ(t.numConfig, 2);
  EXPECT_EQ(t.numRate, 5);
  EXPECT_EQ(t.rateGrid, (std::vector<double>{0, 2, 4, 6, 8}));
  EXPECT_EQ(t.configCounts, (std::vector<int>{1, 0, 0, 1, 0, 1, 1, 0}));
  EXPECT_EQ(t.configLik, (std::vector<double>{-1, -2, -3, -4, -5, -6, -7, -8, -9, -10}));
}

TEST(LookupTable, RoundTripOfAGeneratedTable) {
  LikTable made = MakeTable(10, 11, 50.0);
  LikTable t;
  std::string out;
  ASSERT_TRUE(LoadText(TableText(made), t, out));
  EXPECT_EQ(t.numConfig, 50);
  EXPECT_EQ(t.configLik, made.configLik);
  EXPECT_EQ(t.rateGrid[10], 50.0);
  EXPECT_EQ(t.rateGrid[3], (50.0 * 3) / 10);
}

TEST(LookupTable, BrokenTablesAreRefusedWithAMessage) {
  const std::string good = TableText(MakeTable(4, 3, 10.0));
  struct Case {
    std::string text;
    std::string needle;  // part of the message on standard error
  };
  const Case cases[] = {
      {"", "sample size cannot be read"},
      {"abc", "sample size cannot be read"},
      {"4 7 1 0.1", "number of rates cannot be read"},
      {"4 7 1 x 3 10", "fourth header value"},
      {"4 6 1 0.1 3 10", "needs at least 7"},
      {"-4 7 1 0.1 3 10", "below 2"},
      {"4 7 1 0.1 1 10", "needs at least 2"},
      {"4 7 1 0.1 3 10 RhO 1 2 3", "no label ending in 'o'"},
      {"4 7 1 0.1 3 10 Rho 1 2", "grid rate 3 of 3"},
      {"4 7 1 0.1 3 10 Rho 1 2 0", "largest grid rate must be positive"},
      {"4 7 1 0.1 3 10 Rho 1 2 x", "found 'x'"},
      {"4 7 1 0.1 3 10 Rho 0 5 10", "row 1 of 7 (no '#')"},
      {"4 7 1 0.1 3 10 Rho 0 5 10 # 3 0 0", "row 1 of 7: count 4"},
      {"4 7 1 0.1 3 10 Rho 0 5 10 # 3 0 0 1 -1 -2 -3", "no ':'"},
      {"4 7 1 0.1 3 10 Rho 0 5 10 # 3 0 0 1 : -1 -2", "log-likelihood 3 of 3"},
      {"4 2000000 1 0.1 100 10 Rho 1", "remaining bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LikTable t;
    std::string out;
    testing::internal::CaptureStderr();
    // Trailing blank lines keep the file long enough for its header's counts.
    const bool small = c.needle != "remaining bytes";
    bool ok = LoadText(c.text + (small ? std::string(400, '\n') : ""), t, out);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("Quenzar: tab: "), std::string::npos) << err;
    EXPECT_NE(err.find(c.needle), std::string::npos) << err;
  }
  // Every truncation of a valid table that drops at least its last value is
  // refused, and none reads past the end.
  const size_t lastValue = good.find_last_of(' ');
  for (size_t cut = 0; cut <= lastValue; ++cut) {
    LikTable t;
    std::string out;
    testing::internal::CaptureStderr();
    bool ok = LoadText(good.substr(0, cut), t, out);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok) << "cut at " << cut;
  }
}

TEST(LookupTable, MissingOrFolderFileEndsTheRun) {
  TempDir dir;
  RunResult r = RunProgram({QUENZAR_BIN, dir.path + "/none.txt", "l", "s", "r"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("none.txt: cannot open the lookup table"), std::string::npos);
  r = RunProgram({QUENZAR_BIN, dir.path, "l", "s", "r"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("it is a folder"), std::string::npos);
  EXPECT_EQ(Lines(r.err).size(), 1u);
}
