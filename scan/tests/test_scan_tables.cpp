// The scan's tables: the given one as Quenzar reads it, and the derived ones
// equal to Quenzar's reading of the file quenzar-table --from writes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "lk_table.h"
#include "readfile.h"
#include "report.h"
#include "scan_tables.h"
#include "size_history.h"
#include "testutil.h"

namespace qz {
namespace {

// The analysis's reading of a table file, as Quenzar reads it.
LikTable QuenzarReads(const std::string& path) {
  LikTable t;
  std::ostringstream progress, errors;
  const Console con{&progress, &errors, "test"};
  EXPECT_TRUE(LoadLikTable(path, t, con)) << errors.str();
  return t;
}

void ExpectSameTable(const LikTable& got, const LikTable& want, const std::string& what) {
  EXPECT_EQ(got.numHap, want.numHap) << what;
  EXPECT_EQ(got.numRate, want.numRate) << what;
  EXPECT_EQ(got.numConfig, want.numConfig) << what;
  EXPECT_EQ(got.rateGrid, want.rateGrid) << what;
  EXPECT_EQ(got.configCounts, want.configCounts) << what;
  EXPECT_EQ(got.configLik, want.configLik) << what;
}

// A table for 10 haplotypes whose largest rate label has two decimals (the
// written ones round it to one, and the grid the analysis reads moves with
// it), with a size history.
std::string AwkwardTable(const TempDir& dir) {
  LdhatTable t = canonical_table(10, 0.002, uniform_rate_grid(4, 87.36));
  for (size_t i = 0; i < t.num_rows() * t.num_rate(); ++i)
    t.values().push_back(-0.004 - 0.0125 * static_cast<double>(i) - 1.0137e-3 * static_cast<double>(i * (i % 7)));
  t.sizes = parse_size_history("0:1,0.1:0.5", "--sizes");
  std::ostringstream text;
  write_lk_table(text, t, 4);
  std::string s = text.str();
  const size_t label = s.find("    87.4 \n");
  EXPECT_NE(label, std::string::npos) << s.substr(0, 200);
  s.replace(label, 10, "   87.36 \n");
  return dir.File("lk10.txt", s);
}

TEST(ScanTables, DerivedTablesAreQuenzarsReadingOfTheToolsFile) {
  TempDir dir;
  const std::string file = AwkwardTable(dir);
  ScanTables tables;
  Error error;
  ASSERT_TRUE(tables.Load(file, error)) << FormatError(error);
  EXPECT_EQ(tables.numHap(), 10);
  EXPECT_EQ(tables.theta(), 0.002);
  EXPECT_TRUE(tables.sizesRecorded());
  EXPECT_EQ(tables.sizes().text(), "0:1,0.1:0.5");
  const LikTable* own = tables.For(10, error);
  ASSERT_NE(own, nullptr) << FormatError(error);
  ExpectSameTable(*own, QuenzarReads(file), "the given table");
  EXPECT_EQ(tables.TextFor(10, error), ReadFile(file));

  for (int n : {8, 5}) {
    const std::string what = "derived for " + std::to_string(n);
    const std::string derived = dir.path + "/lk" + std::to_string(n) + ".txt";
    RunResult t = RunProgram({QZ_TABLE_BIN, "--from", file, "-n", std::to_string(n), "-o", derived});
    ASSERT_EQ(t.status, 0) << t.err;
    const LikTable* table = tables.For(n, error);
    ASSERT_NE(table, nullptr) << FormatError(error);
    ExpectSameTable(*table, QuenzarReads(derived), what);
    EXPECT_EQ(tables.TextFor(n, error), ReadFile(derived)) << what;
    EXPECT_EQ(tables.For(n, error), table) << what << ": made once";
  }
  EXPECT_EQ(tables.TextFor(7, error), "") << "not derived yet";
}

// Quenzar reads a table with more rows than its haplotypes need; the scan
// analyses with it as Quenzar does, but derives only from a table that
// quenzar-table --from would read.
TEST(ScanTables, DerivesOnlyFromATableTheToolsRead) {
  TempDir dir;
  LdhatTable t = canonical_table(6, 0.002, uniform_rate_grid(3, 10));
  for (size_t i = 0; i < t.num_rows() * t.num_rate(); ++i) t.values().push_back(-1.0 - 0.5 * static_cast<double>(i));
  std::ostringstream text;
  write_lk_table(text, t, 2);
  std::string s = text.str();
  s.replace(0, s.find('\n'), "6 17");
  s += "  17 #   4   1   1   0  :    -1.00   -2.00   -3.00 \n";
  const std::string file = dir.File("lk6.txt", s);
  ScanTables tables;
  Error error;
  ASSERT_TRUE(tables.Load(file, error)) << FormatError(error);
  const LikTable* own = tables.For(6, error);
  ASSERT_NE(own, nullptr) << FormatError(error);
  EXPECT_EQ(own->numConfig, 17);
  EXPECT_EQ(tables.For(4, error), nullptr);
  EXPECT_EQ(FormatError(error), file + ": header says 17 rows but 6 haplotypes have 16");
  EXPECT_EQ(error.file, file);
  EXPECT_EQ(error.token, "17");
  Error fewer;
  EXPECT_EQ(tables.For(8, fewer), nullptr);
  EXPECT_EQ(fewer.file, file);
  EXPECT_EQ(FormatError(fewer), file + ": the lookup table is made for 6 haplotypes, fewer than the 8 of the samples: "
                                       "make one with 'quenzar-table --compute -n 8 --theta 0.002'");
}

}  // namespace
}  // namespace qz
