#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "fail.h"
#include "lk_table.h"
#include "mc_report.h"
#include "readfile.h"
#include "report.h"
#include "size_history.h"
#include "table_derive.h"
#include "../../sim/tests/refusal_cases.h"
#include "testutil.h"

namespace qz {
namespace {

TEST(LkTable, RowOrderForFourHaplotypes) {
  std::vector<Config> want = {{3, 0, 0, 1}, {2, 1, 1, 0}, {2, 1, 0, 1}, {1, 2, 1, 0},
                              {2, 0, 0, 2}, {1, 1, 1, 1}, {0, 2, 2, 0}};
  EXPECT_EQ(canonical_configs(4), want);
}

// Every configuration with both SNPs polymorphic, under every relabelling of
// alleles and exchange of SNPs, lands on a row of the table, and the row
// formula numbers the rows in their listed order.
// Row counts and row numbers of large samples, where the products of the
// formulas pass the int range long before their results do.
TEST(LkTable, RowCountsAndIndicesOfLargeSamples) {
  EXPECT_EQ(config_row_count(2600), 367857750LL);
  EXPECT_EQ(config_row_count(4600), 2033125250LL);
  // The last row of n = 4600: a = b = c01 = 2300.
  EXPECT_EQ(config_row_index({0, 2300, 2300, 0}), 2033125250 - 1);
  // Its first row with a = 1300 follows the rows of a < 1300.
  EXPECT_EQ(config_row_index({4600 - 1301, 1299, 0, 1}),
            static_cast<int>(config_row_count(2598)));
}

TEST(LkTable, CanonicalFormCoversEveryConfigurationAndIndexesTheRows) {
  for (int n = 2; n <= 13; ++n) {
    std::vector<Config> rows = canonical_configs(n);
    ASSERT_EQ(static_cast<long long>(rows.size()), config_row_count(n)) << n;
    for (size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(config_row_index(rows[r]), static_cast<int>(r));
    std::set<int> hit;
    for (int c00 = 0; c00 <= n; ++c00)
      for (int c10 = 0; c00 + c10 <= n; ++c10)
        for (int c01 = 0; c00 + c10 + c01 <= n; ++c01) {
          Config c{c00, c10, c01, n - c00 - c10 - c01};
          int a = c[1] + c[3], b = c[2] + c[3];
          if (a == 0 || a == n || b == 0 || b == n) continue;
          Config k = canonical_config(c, n);
          int row = config_row_index(k);
          ASSERT_GE(row, 0);
          ASSERT_LT(row, static_cast<int>(rows.size()));
          EXPECT_EQ(rows[static_cast<size_t>(row)], k) << n;
          // Relabel SNP 1's alleles, SNP 2's, and exchange the SNPs.
          Config flip1{c[1], c[0], c[3], c[2]}, flip2{c[2], c[3], c[0], c[1]}, swap{c[0], c[2], c[1], c[3]};
          bool half = 2 * a == n || 2 * b == n;  // two labellings are canonical then
          for (const Config& o : {flip1, flip2, swap}) {
            Config ko = canonical_config(o, n);
            if (!half) {
              EXPECT_EQ(ko, k) << n;
            }
            EXPECT_EQ(ko[1] + ko[3] + ko[2] + ko[3], k[1] + k[3] + k[2] + k[3]) << n;
          }
          hit.insert(row);
        }
    EXPECT_EQ(hit.size(), rows.size()) << n;
  }
}

LdhatTable small_table() {
  LdhatTable t = canonical_table(4, 0.001, uniform_rate_grid(3, 101.0));
  for (size_t r = 0; r < t.num_rows(); ++r)
    for (size_t k = 0; k < 3; ++k) t.values().push_back(-10.0 - static_cast<double>(r) - 0.125 * static_cast<double>(k));
  return t;
}

TEST(LkTable, WritesThePublishedLayout) {
  std::ostringstream out;
  write_lk_table(out, small_table());
  std::string s = out.str();
  EXPECT_EQ(s.substr(0, s.find("\n   2 #")),
            "4 7\n1  0.001000 \n3 101.000000\n\n\n"
            "Type    00  01  10  11 Rho    0.0    50.5   101.0 \n\n"
            "   1 #   3   0   0   1  :   -10.00  -10.12  -10.25 ");
}

// The file writer gives the stream writer's text, replaces a file whole, writes
// a device in place, and refuses a folder or a missing folder in the one
// line of the programs, leaving no temporary file behind.
TEST(LkTable, FileWriterWritesTheLayoutWholeOrNotAtAll) {
  TempDir dir;
  const LdhatTable t = small_table();
  std::ostringstream text;
  write_lk_table(text, t, 3);
  const std::string path = dir.File("t.txt", "an older file, longer than nothing");
  write_lk_table_file(path, t, 3);
  EXPECT_EQ(ReadFile(path), text.str());
  EXPECT_NO_THROW(write_lk_table_file("/dev/null", t));
  const std::string missing = dir.path + "/none/t.txt";
  const std::pair<std::string, std::string> refused[] = {
      {dir.path, "cannot write '" + dir.path + "': it is a folder"},
      {missing, "cannot write '" + missing + "': No such file or directory"},
  };
  for (const auto& r : refused) {
    try {
      write_lk_table_file(r.first, t);
      ADD_FAILURE() << r.first << " was written";
    } catch (const ToolError& e) {
      EXPECT_EQ(std::string(e.what()), r.second);
    }
  }
  EXPECT_EQ(ReadFile(path), text.str());
  const RunResult files = RunProgram({"/bin/ls", "-A", dir.path});
  EXPECT_EQ(files.out, "t.txt\n");
}

TEST(LkTable, RoundTripsAndKeepsTheGridUniform) {
  LdhatTable t = small_table();
  std::ostringstream out;
  write_lk_table(out, t, 4);
  std::istringstream in(out.str());
  LdhatTable back = read_lk_table(in, "t");
  EXPECT_EQ(back.numHap(), 4);
  EXPECT_EQ(back.lik.configCounts, t.lik.configCounts);
  EXPECT_EQ(back.rates(), t.rates());
  for (size_t i = 0; i < t.values().size(); ++i) EXPECT_NEAR(back.values()[i], t.values()[i], 5e-5);
}

TEST(LkTable, EveryTruncationAndBadRowIsAnError) {
  std::ostringstream out;
  write_lk_table(out, small_table());
  std::string s = out.str();
  // Cut the file at every offset before the last value.
  size_t lastValue = s.find_last_of(' ', s.find_last_of("0123456789"));
  for (size_t cut = 0; cut <= lastValue; ++cut) {
    std::istringstream in(s.substr(0, cut));
    EXPECT_THROW(read_lk_table(in, "t"), ToolError) << "cut at " << cut;
  }
  std::string bad = s;
  bad.replace(bad.find("#   2   1   1   0"), 17, "#   2   1   0   1");
  std::istringstream in(bad);
  try {
    read_lk_table(in, "t.txt");
    ADD_FAILURE() << "accepted rows out of order";
  } catch (const ToolError& e) {
    EXPECT_NE(std::string(e.what()).find("row 2"), std::string::npos) << e.what();
  }
  std::istringstream wrongCount("4 6\n1 0.001\n3 101\nRho 0 1 2\n");
  EXPECT_THROW(read_lk_table(wrongCount, "t"), ToolError);
}

// The record of a refused table names the file, the row where a row is at
// fault and the header number it refuses; its line is the one printed.
TEST(LkTable, RefusalsCarryTheirFileRowAndToken) {
  std::ostringstream out;
  write_lk_table(out, small_table());
  const std::string good = out.str();
  auto edit = [&good](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  struct Case {
    std::string text, place, token, line;
  } cases[] = {
      {edit("4 7", "1 7"), "", "1", "t.txt: the number of haplotypes 1 is out of range"},
      {edit("4 7", "4 6"), "", "6", "t.txt: header says 6 rows but 4 haplotypes have 7"},
      {edit("#   2   1   1   0", "#   2   1   0   1"), "row 2", "",
       "t.txt: row 2 has counts 2 1 0 1, expected 2 1 1 0"},
      {edit("-11.00", "x"), "row 2", "", "t.txt: bad token where a log-likelihood of row 2 was expected"},
      {good.substr(0, good.find("   3 #")), "row 3", "", "t.txt: file ends before the '#' of row 3"},
      {"4 7\n1 0.001\n", "", "", "t.txt: file ends where the number of rates was expected"},
      {edit("\n\nType", "sizes 0:1,0:2\n\nType"), "the size history record", "0:2",
       "t.txt: the size history record: epoch 2 '0:2': epoch starts must increase"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    try {
      read_lk_table(in, "t.txt");
      ADD_FAILURE() << "accepted: " << c.line;
    } catch (const ToolError& e) {
      EXPECT_EQ(e.what(), c.line);
      EXPECT_EQ(e.error().file, "t.txt") << c.line;
      EXPECT_EQ(e.error().place, c.place) << c.line;
      EXPECT_EQ(e.error().token, c.token) << c.line;
    }
  }
}

// The refusals of the files around a table carry what they know: a value
// that would not read back names the table, its row and the text; a table or
// report that cannot be opened keeps its path as the token (the words name
// it); a report's bad rows name the report and the row.
TEST(LkTable, RoundingAndReportRefusalsCarryTheirFileRowAndToken) {
  const std::string report = testing::TempDir() + "qz_report_" + std::to_string(getpid()) + ".txt";
  auto write_report = [&report](const std::string& text) { std::ofstream(report) << text; };
  const qz_test::Refusal cases[] = {
      {[]() {
         LdhatTable bad = small_table();
         bad.values()[4] = -std::numeric_limits<double>::infinity();
         round_as_written(bad, 2, "t.txt");
       },
       "t.txt: row 2 of 7: log-likelihood 2 of 3 cannot be read (found '-inf')", "t.txt", "row 2", "-inf"},
      {[]() { read_lk_table_file("/nonexistent/t.txt"); },
       "cannot open table '/nonexistent/t.txt'", "/nonexistent/t.txt", "", "/nonexistent/t.txt"},
      {[]() { read_mc_report_errors("/nonexistent/r.txt", 1, 2); }, "cannot open report '/nonexistent/r.txt'",
       "/nonexistent/r.txt", "", "/nonexistent/r.txt"},
      {[&]() {
         write_report("row 1 2 1 0 0 1.0 ok 0.1\n");
         read_mc_report_errors(report, 1, 2);
       },
       report + ": row 1 has too few errors", report, "row 1", ""},
      {[&]() {
         write_report("row 3 2 1 0 0 1.0 ok 0.1 0.2\n");
         read_mc_report_errors(report, 1, 2);
       },
       report + ": bad row line 'row 3 2 1 0 0 1.0 ok 0.1 0.2'", report, "", "row 3 2 1 0 0 1.0 ok 0.1 0.2"},
      {[&]() {
         write_report("row 1 2 1 0 0 1.0 ok 0.1 0.2\n");
         read_mc_report_errors(report, 2, 2);
       },
       report + ": 1 rows, expected 2", report, "", ""},
  };
  for (const qz_test::Refusal& c : cases) qz_test::ExpectRecord(c);
  std::remove(report.c_str());
}

// What the analysis's reader makes of t written with the decimals: the
// table, or the failure's message.
bool ReadBack(const LdhatTable& t, int decimals, const std::string& name, LikTable& table,
              std::string& error) {
  std::ostringstream text;
  write_lk_table(text, t, decimals);
  std::istringstream in(text.str());
  std::ostringstream progress, errors;
  const Console con{&progress, &errors, "quenzar-scan"};
  if (ReadLikTable(in, name, table, con)) return true;
  error = LastMessage(errors.str(), "quenzar-scan");
  return false;
}

// t rounded as round_as_written rounds it: true with the analysis's table,
// or false with the failure's message.
bool Rounded(const LdhatTable& t, int decimals, const std::string& name, LikTable& table, std::string& error) {
  LdhatTable copy = t;
  try {
    round_as_written(copy, decimals, name);
  } catch (const ToolError& e) {
    error = e.what();
    return false;
  }
  table = copy.lik;
  return true;
}

// round_as_written stands in for writing a table and reading it back (the
// scan holds its derived tables so): the same rate grid, counts and values
// to the last bit, whatever the largest rate's label rounds to, the values'
// ties and negative zeros, and the same failure where a value would not
// read. Written again with the grid it was rounded from, the rounded table
// prints as the table did.
TEST(LkTable, TheAnalysisTableEqualsTheTextReadBack) {
  LdhatTable awkward = small_table();
  awkward.lik.rateGrid = uniform_rate_grid(3, 87.36);  // its label reads 87.4
  for (size_t i = 0; i < awkward.values().size(); ++i)
    awkward.values()[i] = -0.004 - 0.125 * static_cast<double>(i) - 1.0137e-3 * static_cast<double>(i * i);
  LdhatTable wide = canonical_table(4, 0.001, uniform_rate_grid(7, 100.0));
  for (size_t r = 0; r < wide.num_rows(); ++r)
    for (size_t k = 0; k < 7; ++k) wide.values().push_back(-3.0 * static_cast<double>(r) - 0.005 * static_cast<double>(k * k));
  // A table derived for fewer haplotypes, as the scan derives them.
  LdhatTable big = canonical_table(8, 0.002, uniform_rate_grid(5, 50.0));
  for (size_t r = 0; r < big.num_rows(); ++r)
    for (size_t k = 0; k < 5; ++k)
      big.values().push_back(-4.0 - 0.731 * static_cast<double>(r) - 0.0291 * static_cast<double>(k) * static_cast<double>(r % 3));
  big.sizes = parse_size_history("0:1,0.1:0.5", "--sizes");
  const LdhatTable derived = derive_table(big, 6);
  for (const LdhatTable* t : std::vector<const LdhatTable*>{&awkward, &wide, &derived})
    for (int decimals : {2, 4}) {
      LikTable direct, read;
      std::string e1, e2;
      ASSERT_TRUE(Rounded(*t, decimals, "t.txt", direct, e1)) << e1;
      ASSERT_TRUE(ReadBack(*t, decimals, "t.txt", read, e2)) << e2;
      EXPECT_EQ(direct.numHap, read.numHap);
      EXPECT_EQ(direct.numRate, read.numRate);
      EXPECT_EQ(direct.numConfig, read.numConfig);
      EXPECT_EQ(direct.rateGrid, read.rateGrid);
      EXPECT_EQ(direct.configCounts, read.configCounts);
      ASSERT_EQ(direct.configLik.size(), read.configLik.size());
      for (size_t i = 0; i < read.configLik.size(); ++i) {
        EXPECT_EQ(direct.configLik[i], read.configLik[i]) << "value " << i << ", " << decimals << " decimals";
        EXPECT_EQ(std::signbit(direct.configLik[i]), std::signbit(read.configLik[i])) << "value " << i;
      }
      LdhatTable rounded = *t;
      round_as_written(rounded, decimals, "t.txt");
      std::ostringstream once, again;
      write_lk_table(once, *t, decimals);
      write_lk_table(again, rounded, decimals, t->rates());
      EXPECT_EQ(again.str(), once.str()) << decimals << " decimals";
    }
  LdhatTable bad = small_table();
  bad.values()[4] = -std::numeric_limits<double>::infinity();
  LikTable direct, read;
  std::string e1, e2;
  EXPECT_FALSE(Rounded(bad, 2, "t.txt (derived)", direct, e1));
  EXPECT_FALSE(ReadBack(bad, 2, "t.txt (derived)", read, e2));
  EXPECT_EQ(e1, e2);
  EXPECT_NE(e1.find("row 2 of 7: log-likelihood 2 of 3"), std::string::npos) << e1;
}

}  // namespace
}  // namespace qz
