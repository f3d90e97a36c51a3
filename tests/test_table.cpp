// The lookup-table readers: header, rate grid, rows, and every way a table
// can be broken.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

#include "quenzar.h"
#include "readfile.h"
#include "testutil.h"

namespace {

// Loads a table from text through the three readers, as a run does.
bool LoadText(const std::string& text, LikTable& t, std::string& out) {
  std::istringstream in(text);
  testing::internal::CaptureStdout();
  bool ok = ReadBasicPara(in, t, "tab", StandardConsole());
  if (ok) {
    t.rateGrid.assign(t.numRate, 0.0);
    ok = ReadRecombRate(in, t, "tab", StandardConsole());
  }
  if (ok) {
    RetouchRecombRate(t);
    t.configCounts.assign(4 * t.numConfig, 0);
    t.configLik.assign(static_cast<size_t>(t.numConfig) * t.numRate, 0.0);
    ok = ReadLik(in, t, "tab", StandardConsole());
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

namespace {

// The rows read as the stream's own extraction reads them: skip to "#", four
// ints, skip to ":", the rates' doubles, every number by operator>>.
bool ReadRowsByExtraction(std::istream& in, LikTable& t) {
  for (int c = 0; c < t.numConfig; ++c) {
    char ch = 0;
    while (in.get(ch) && ch != '#') {
    }
    if (!in) return false;
    for (int q = 0; q < 4; ++q)
      if (!(in >> t.configCounts[4 * c + q])) return false;
    while (in.get(ch) && ch != ':') {
    }
    if (!in) return false;
    for (int k = 0; k < t.numRate; ++k)
      if (!(in >> t.configLik[static_cast<size_t>(c) * t.numRate + k])) return false;
  }
  return true;
}

// Reads the rows of text (a table without its header) both ways and expects
// the same outcome and the same values to the last bit.
void ExpectSameRows(const std::string& rows, int numConfig, int numRate) {
  LikTable a, b;
  for (LikTable* t : {&a, &b}) {
    t->numConfig = numConfig;
    t->numRate = numRate;
    t->configCounts.assign(4 * numConfig, 0);
    t->configLik.assign(static_cast<size_t>(numConfig) * numRate, 0.0);
  }
  std::istringstream in1(rows), in2(rows);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  bool ok1 = ReadLik(in1, a, "tab", StandardConsole());
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  bool ok2 = ReadRowsByExtraction(in2, b);
  ASSERT_EQ(ok1, ok2) << rows;
  if (!ok1) return;
  EXPECT_EQ(a.configCounts, b.configCounts) << rows;
  for (size_t k = 0; k < a.configLik.size(); ++k)
    EXPECT_EQ(std::memcmp(&a.configLik[k], &b.configLik[k], sizeof(double)), 0)
        << rows << " value " << k << ": " << a.configLik[k] << " vs " << b.configLik[k];
}

}  // namespace

TEST(LookupTable, NumbersReadExactlyAsTheStreamReadsThem) {
  const char* const reals[] = {
      "-20.87", "+1.5", "1e", "1e+x", ".5", "5.", "-0", "1e400", "-1e400", "1e-310",
      "1e-400", "0x10", "inf", "nan", "1.5abc", "--1", "1..2", "1.5e3.2", "00012", "-",
      ".", "e5", "1E-05", "123456789012345678901234567890", "0.1000000000000000055511151231257827",
      "4.9406564584124654e-324", "2.2250738585072011e-308", "1.7976931348623157e308",
      "-.5e-3", "7:", "3#", "\xff", "1e5\r",
      // every white space of the "C" locale ends a token
      "2\t-3", "2\v-3", "2\f-3", "\v\f\r\t-2", "2\x85", "2\xa0"};
  const char* const ints[] = {"3", "+3", "3.5", "99999999999", "-0", "0x3", "3abc",
                              "-2147483648", "2147483648", "1e2", "", "-"};
  for (const char* r : reals) {
    ExpectSameRows(std::string("1 # 3 0 0 1 : -1 ") + r + " -3\n2 # 2 1 1 0 : -4 -5 -6\n", 2, 3);
    ExpectSameRows(std::string("1 # 3 0 0 1 : -1 -2 ") + r, 1, 3);
  }
  for (const char* q : ints)
    ExpectSameRows(std::string("1 # 3 ") + q + " 0 1 : -1 -2 -3\n", 1, 3);
  // Random damage to a real-looking table.
  const std::string good = TableText(MakeLdTable(6, 5, 20.0));
  const std::string rows = good.substr(good.find('\n', good.find("Rho")) + 1);
  std::mt19937 rng(5);
  const char pool[] = "0123456789.-+eE#: \n\rxa";
  for (int trial = 0; trial < 400; ++trial) {
    std::string t = rows;
    for (int d = 0; d < 3; ++d) t[rng() % t.size()] = pool[rng() % (sizeof pool - 1)];
    ExpectSameRows(t, NumCanonConfig(6), 5);
  }
  // Long inputs cross the reader's buffer.
  std::string longRows;
  const int numConfig = 3000;
  for (int c = 0; c < numConfig; ++c) {
    longRows += std::to_string(c + 1) + " # 1 2 3 4 :";
    for (int k = 0; k < 30; ++k) longRows += " " + std::to_string(-(c * 0.37 + k * 1.0e-7)) + "1";
    longRows += "\n";
  }
  ExpectSameRows(longRows, numConfig, 30);
}
