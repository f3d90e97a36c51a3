// The forms of a size history: each file layout read against a small file
// worked out by hand, every malformed file refused with one line naming the
// file and line, the options' combinations, theta under a history, and the
// record a table keeps of its history.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "fail.h"
#include "history_options.h"
#include "lk_table.h"
#include "readfile.h"
#include "size_history.h"
#include "table_derive.h"
#include "refusal_cases.h"

namespace qz {
namespace {

SizeHistory Smcpp(const std::string& text, const std::string& curve = "", double g = 0, double* n0 = nullptr) {
  std::istringstream in(text);
  double n = 0;
  SizeHistory h = read_smcpp_csv(in, "h.csv", curve, g, &n);
  if (n0) *n0 = n;
  return h;
}

SizeHistory Msmc(const std::string& text, double mu, double* n0 = nullptr) {
  std::istringstream in(text);
  double n = 0;
  SizeHistory h = read_msmc(in, "m.final.txt", mu, &n);
  if (n0) *n0 = n;
  return h;
}

SizeHistory SizesFile(const std::string& text, double g = 0, double* n0 = nullptr) {
  std::istringstream in(text);
  double n = 0;
  SizeHistory h = read_sizes_file(in, "sizes.txt", g, &n);
  if (n0) *n0 = n;
  return h;
}

// The message of the ToolError that f throws ("" when it throws none).
template <typename F>
std::string Refusal(F&& f) {
  try {
    f();
  } catch (const ToolError& e) {
    return e.what();
  }
  return "";
}

TEST(SizeHistoryFiles, SmcppCsvStepsAsSmcppDrawsThem) {
  // smc++'s piecewise-constant fit: the end of each step with its size and
  // a first point at 0. Size 10000 over (0, 2000], 1000 over (2000, 6000],
  // 20000 from 6000 on. N0 = 10000, so the starts 2000 and 6000 generations
  // are 2000/20000 = 0.1 and 6000/20000 = 0.3 in 2N0 generations, and the
  // sizes 1, 0.1 and 2 relative to N0.
  double n0 = 0;
  EXPECT_EQ(Smcpp("label,x,y,plot_type,plot_num\n"
                  "pop1,0.0,10000.0,path,0\n"
                  "pop1,2000.0,10000.0,path,0\n"
                  "pop1,6000.0,1000.0,path,0\n"
                  "pop1,20000.0,20000.0,path,0\n",
                  "", 0, &n0)
                .text(),
            "0:1,0.1:0.1,0.3:2");
  EXPECT_EQ(n0, 10000);
  // The same steps as runs of points of one size meeting at an x written
  // twice (older smc++), in years with 25 years a generation, CRLF line
  // ends, and a second curve: 5000 up to 5000 years (200 generations), 500
  // up to 25000 years (1000 generations), then 10000. N0 = 5000: starts
  // 200/10000 = 0.02 and 1000/10000 = 0.1, sizes 1, 0.1, 2.
  const std::string two =
      "label,x,y,plot_type,plot_num\r\n"
      "A,0,5000,path,0\r\nA,2500,5000,path,0\r\nA,5000,5000,path,0\r\nA,5000,500,path,0\r\n"
      "A,25000,500,path,0\r\nA,25000,10000,path,0\r\nA,50000,10000,path,0\r\n"
      "B,0,7000,path,1\r\nB,100,700,path,1\r\n";
  EXPECT_EQ(Smcpp(two, "A", 25).text(), "0:1,0.02:0.1,0.1:2");
  // Curve B: 700 over (0, 100]: N0 = 700, one epoch.
  EXPECT_EQ(Smcpp(two, "B", 0, &n0).text(), "0:1");
  EXPECT_EQ(n0, 700);
  // A curve that starts after 0 (a smooth curve sampled from x > 0): its
  // first size holds from 0. 4000 up to 100 generations, then 2000: N0 =
  // 4000, start 100/8000 = 0.0125, size 0.5. Older files have only
  // label,x,y; two curves that share a label are told apart by plot_num.
  EXPECT_EQ(Smcpp("label,x,y\nP,100,4000\nP,300,2000\n").text(), "0:1,0.0125:0.5");
  // Curve P:1: 250 over (0, 5], 500 from 5 on: N0 = 250, start 5/500.
  const std::string shared =
      "label,x,y,plot_type,plot_num\nP,0,100,path,0\nP,0,250,path,1\nP,5,250,path,1\nP,10,500,path,1\n";
  EXPECT_EQ(Smcpp(shared, "P:1").text(), "0:1,0.01:2");
  EXPECT_EQ(Smcpp(shared, "P:0").text(), "0:1");
}

TEST(SizeHistoryFiles, MsmcScaledByTheMutationRate) {
  // MSMC2 cross-population columns: lambda_00 is the first population's.
  // mu = 1e-8: starts 0, 2e-5/1e-8 = 2000 and 6000 generations; sizes
  // 1/(2e-8 x 2500) = 20000, 1/(2e-8 x 25000) = 2000, 1/(2e-8 x 1250) =
  // 40000. N0 = 20000: starts 2000/40000 = 0.05 and 6000/40000 = 0.15,
  // sizes 1, 0.1, 2.
  double n0 = 0;
  EXPECT_EQ(Msmc("time_index\tleft_time_boundary\tright_time_boundary\tlambda_00\tlambda_01\tlambda_11\n"
                 "0\t0\t2e-05\t2500\t100\t3000\n"
                 "1\t2e-05\t6e-05\t25000\t200\t3000\n"
                 "2\t6e-05\tinf\t1250\t300\t3000\n",
                 1e-8, &n0)
                .text(),
            "0:1,0.05:0.1,0.15:2");
  EXPECT_DOUBLE_EQ(n0, 20000);
  // MSMC2's single-population column is lambda; mu = 2e-8 halves the
  // times and sizes of the same boundaries: N0 = 1/(4e-8 x 2500) = 10000,
  // start 1e-5/2e-8 = 500 generations = 500/20000 = 0.025, size 0.5.
  EXPECT_EQ(Msmc("time_index left_time_boundary right_time_boundary lambda\n0 0 1e-05 2500\n1 1e-05 inf 5000\n", 2e-8, &n0)
                .text(),
            "0:1,0.025:0.5");
  EXPECT_DOUBLE_EQ(n0, 10000);
}

TEST(SizeHistoryFiles, PlainTableWithHeaderCommentsAndALateFirstEpoch) {
  // Years at 25 a generation: 10, 200 and 800 generations. The first epoch
  // is taken to start at 0; N0 = 10000, so starts 200/20000 = 0.01 and
  // 800/20000 = 0.04, sizes 1, 0.1, 3. Equal neighbours are joined.
  double n0 = 0;
  EXPECT_EQ(SizesFile("# a bottleneck\nyears size\n250 10000   # the present\n\n5000\t1000\n10000 1000\n20000 30000\n",
                      25, &n0)
                .text(),
            "0:1,0.01:0.1,0.04:3");
  EXPECT_EQ(n0, 10000);
  EXPECT_EQ(SizesFile("0 500\n").text(), "0:1");
}

TEST(SizeHistoryFiles, MalformedFilesAreRefusedNamingTheFileAndLine) {
  const std::string csvHead = "label,x,y,plot_type,plot_num\n";
  const std::string msmcHead = "time_index\tleft_time_boundary\tright_time_boundary\tlambda\n";
  struct Case {
    char form;  // c: smc++ CSV, m: MSMC, s: plain table
    std::string text, curve, needle;
  } cases[] = {
      {'c', "", "", "h.csv: empty file"},
      {'c', "label,x,plot_type\nA,0,path\n", "", "h.csv: line 1: no column 'y'"},
      {'c', csvHead, "", "h.csv: no data row"},
      {'c', csvHead + "A,0,100,path\n", "", "h.csv: line 2: 4 fields, the header has 5"},
      {'c', csvHead + "A,0,100,path,0\nA,x,100,path,0\n", "", "h.csv: line 3: the time x 'x'"},
      {'c', csvHead + "A,-1,100,path,0\n", "", "h.csv: line 2: the time x '-1'"},
      {'c', csvHead + "A,inf,100,path,0\n", "", "h.csv: line 2: the time x 'inf'"},
      {'c', csvHead + "A,0,0,path,0\n", "", "h.csv: line 2: the size y '0'"},
      {'c', csvHead + "A,0,nan,path,0\n", "", "h.csv: line 2: the size y 'nan'"},
      {'c', csvHead + "A,0,100,path,0\nA,50,100,path,0\nA,20,100,path,0\n", "", "h.csv: line 4: the time x 20 is below the 50 of line 3"},
      {'c', csvHead + "A,0,100,path,0\nB,0,100,path,1\n", "", "h.csv: 2 curves ('A', 'B'): choose one"},
      {'c', csvHead + "A,0,100,path,0\nB,0,100,path,1\n", "C", "h.csv: no curve 'C' (the file holds 'A', 'B')"},
      {'c', csvHead + "A,0,100,path,0\nA,0,100,path,1\n", "A", "several curves are labelled 'A' ('A:0', 'A:1')"},
      {'c', csvHead + "A,0,100,path,0\nA,10,100,path,0\nA,20,1e-5,path,0\n", "", "h.csv: line 4: the size 1e-05 is 1e-07 times the present size 100"},
      {'m', "", "", "m.final.txt: empty file"},
      {'m', "time_index\tleft_time_boundary\tright_time_boundary\tlambda_01\n0\t0\t1\t5\n", "",
       "m.final.txt: line 1: no column lambda (or lambda_00)"},
      {'m', "time_index\tright_time_boundary\tlambda\n", "", "m.final.txt: line 1: no column left_time_boundary"},
      {'m', msmcHead, "", "m.final.txt: no data row"},
      {'m', msmcHead + "0\t0\t1e-5\n", "", "m.final.txt: line 2: 3 fields, the header has 4"},
      {'m', msmcHead + "0\t0\t1e-5\t-3\n", "", "m.final.txt: line 2: lambda '-3'"},
      {'m', msmcHead + "0\t0\t1e-5\t100\n1\t1e-5\t2e-5\t100\n2\t1e-5\tinf\t100\n", "",
       "m.final.txt: line 4: left_time_boundary 1e-05 does not increase"},
      {'m', msmcHead + "0\tnan\t1e-5\t100\n", "", "m.final.txt: line 2: left_time_boundary 'nan'"},
      {'m', msmcHead + "0\t0\tsoon\t100\n", "", "m.final.txt: line 2: right_time_boundary 'soon'"},
      {'m', msmcHead + "0\t0\t1e-5\t100\n1\t6e305\tinf\t1000\n", "", "m.final.txt: line 3: the epoch starts inf generations back"},
      {'s', "", "", "sizes.txt: no epoch"},
      {'s', "# only a comment\n\n", "", "sizes.txt: no epoch"},
      {'s', "0 100\n50\n", "", "sizes.txt: line 2: 1 fields; expected two"},
      {'s', "0 100 7\n", "", "sizes.txt: line 1: 3 fields"},
      {'s', "generations size\n0 100\n0 200\n", "", "sizes.txt: line 3: the time 0 does not increase on line 2"},
      {'s', "0 100\n10 -5\n", "", "sizes.txt: line 2: the size '-5'"},
      {'s', "0 100\n10 inf\n", "", "sizes.txt: line 2: the size 'inf'"},
      {'s', "0 100\nten 50\n", "", "sizes.txt: line 2: the time 'ten'"},
      {'s', "1O0 100\n200 50\n", "", "sizes.txt: line 1: the time '1O0'"},  // no header: it holds a number
      {'s', "0 1\n10 1e9\n", "", "sizes.txt: line 2: the size 1000000000 is 1000000000 times the present size 1"},
      {'s', "0 1e-300\n1e10 2e-300\n", "", "sizes.txt: line 2: the epoch starts"},
  };
  for (const Case& c : cases) {
    const std::string e = Refusal([&]() {
      if (c.form == 'c') Smcpp(c.text, c.curve);
      if (c.form == 'm') Msmc(c.text, 1e-8);
      if (c.form == 's') SizesFile(c.text);
    });
    EXPECT_NE(e.find(c.needle), std::string::npos) << c.text << "\n" << e;
    EXPECT_EQ(e.find('\n'), std::string::npos) << e;
  }
}

// The error of a bad line carries its file, line and the token it names.
TEST(SizeHistoryFiles, TheErrorRecordNamesTheFileLineAndToken) {
  try {
    SizesFile("0 100\n10 -5\n");
    FAIL() << "a negative size was read";
  } catch (const ToolError& e) {
    EXPECT_EQ(e.error().file, "sizes.txt");
    EXPECT_EQ(e.error().place, "line 2");
    EXPECT_EQ(e.error().token, "-5");
    EXPECT_EQ(std::string(e.what()), "sizes.txt: line 2: the size '-5' is not a positive number");
  }
}

// A refused history carries what it knows in its record: the option or the
// file and its place, and the epoch or number refused; its line is the one
// printed.
TEST(SizeHistoryOptions, RefusalsCarryTheirOptionFileAndToken) {
  HistoryArgs missing{"", "", "", "", "/nonexistent/s.txt", 0, 0};
  HistoryArgs label{"", "", "A", "", "", 0, 0};
  GivenHistory msmc;
  msmc.scale.form = "--msmc";
  msmc.scale.n0 = 20000;
  msmc.scale.mu = 1.25e-8;
  const qz_test::Refusal cases[] = {
      {[]() { parse_size_history("0:1,2", "--sizes"); }, "--sizes: epoch 2 '2' is not START:SIZE", "", "--sizes",
       "2"},
      {[]() { parse_size_history("0:1,x:2", "--sizes"); }, "--sizes: epoch 2 'x:2', start: 'x' is not a number", "",
       "--sizes", "x"},
      {[]() { parse_size_history("0:1,0:2", "t.txt", "the size history record"); },
       "t.txt: the size history record: epoch 2 '0:2': epoch starts must increase", "t.txt",
       "the size history record", "0:2"},
      {[&]() { resolve_history(missing); }, "/nonexistent/s.txt: cannot open the size history (--sizes-file)",
       "/nonexistent/s.txt", "--sizes-file", ""},
      {[&]() { resolve_history(label); }, "--smcpp-label goes with --smcpp-csv FILE", "", "--smcpp-label", "A"},
      {[&]() { theta_under_history(msmc, true, 0.002, 1, "--theta"); },
       "--theta 0.002 disagrees with 4 N0 mu = 0.001 of the size history (--msmc gives N0 = 20000, --mu 1.25e-08); "
       "leave --theta out to use it",
       "", "--theta", "0.002"},
  };
  for (const qz_test::Refusal& c : cases) qz_test::ExpectRecord(c);
}

TEST(SizeHistoryOptions, OneFormAndTheOptionsThatGoWithIt) {
  struct Case {
    HistoryArgs a;
    std::string needle;
  } cases[] = {
      {{"0:1", "f.csv", "", "", "", 0, 0}, "give one size history, not --sizes, --smcpp-csv"},
      {{"", "", "A", "", "", 0, 0}, "--smcpp-label goes with --smcpp-csv"},
      {{"", "", "", "m.txt", "", 0, 0}, "--msmc needs --mu"},
      {{"0:1", "", "", "", "", 1e-8, 0}, "--mu goes with a history file"},
      {{"", "", "", "", "", 1e-8, 0}, "--mu goes with a history file"},
      {{"", "", "", "m.txt", "", 1e-8, 25}, "--generation-time goes with --smcpp-csv or --sizes-file"},
      {{"", "", "", "", "/nonexistent/s.txt", 0, 0}, "/nonexistent/s.txt: cannot open the size history (--sizes-file)"},
      {{"0:1,0:2", "", "", "", "", 0, 0}, "--sizes: epoch 2"},
  };
  for (const Case& c : cases) {
    const std::string e = Refusal([&]() { resolve_history(c.a); });
    EXPECT_NE(e.find(c.needle), std::string::npos) << e;
  }
  // The options' table fills the arguments; --mu must be positive.
  HistoryArgs a;
  std::vector<ToolOption> options = history_tool_options(a);
  for (ToolOption& o : options)
    if (o.names[0] == "--sizes") o.set("0:1,0.1:2");
  EXPECT_EQ(resolve_history(a).history.text(), "0:1,0.1:2");
  for (ToolOption& o : options)
    if (o.names[0] == "--mu") {
      EXPECT_NE(Refusal([&]() { o.set("-1"); }).find("--mu must be a positive"), std::string::npos);
    }
}

TEST(SizeHistoryOptions, ThetaIsFourN0MuAndADifferentThetaIsRefused) {
  GivenHistory g;
  g.scale.form = "--msmc";
  g.scale.n0 = 20000;
  g.scale.mu = 1.25e-8;  // 4 N0 mu = 0.001 per site, 1 per kb
  EXPECT_DOUBLE_EQ(theta_under_history(g, false, 0.005, 1, "--theta"), 0.001);
  EXPECT_DOUBLE_EQ(theta_under_history(g, false, -1, 1000, "--theta"), 1.0);
  EXPECT_DOUBLE_EQ(theta_under_history(g, true, 1.005, 1000, "--theta"), 1.005);  // within 1 %
  const std::string e = Refusal([&]() { theta_under_history(g, true, 0.002, 1, "--theta"); });
  EXPECT_NE(e.find("--theta 0.002 disagrees with 4 N0 mu = 0.001 of the size history (--msmc gives N0 = 20000, "
                   "--mu 1.25e-08)"),
            std::string::npos)
      << e;
  // Without mu (or N0) nothing is derived.
  g.scale.mu = 0;
  EXPECT_DOUBLE_EQ(theta_under_history(g, true, 0.002, 1, "--theta"), 0.002);
  // A constant history reads the same however it came.
  GivenHistory none, given;
  given.history = parse_size_history("0:1", "--sizes");
  given.scale.form = "--sizes";
  EXPECT_EQ(describe_history(none), describe_history(given));
  EXPECT_EQ(describe_history(none), "0:1 (constant size)");
}

// A table keeps its history on a line the published layout's readers skip:
// the tools' reader and Quenzar's read the same values as without it, and
// --from keeps it.
TEST(SizeHistoryTables, TheRecordReadsBackAndQuenzarReadsTheTable) {
  LdhatTable t = canonical_table(4, 0.01, uniform_rate_grid(3, 20));
  for (size_t i = 0; i < t.num_rows() * 3; ++i) t.values().push_back(-1.0 - 0.25 * static_cast<double>(i));
  std::ostringstream plain;
  write_lk_table(plain, t);
  t.sizes = parse_size_history("0:1,0.05:0.1,0.15:1.5", "--sizes");
  std::ostringstream withRecord;
  write_lk_table(withRecord, t);
  const std::string text = withRecord.str();
  EXPECT_NE(text.find("\nsizes 0:1,0.05:0.1,0.15:1.5\n"), std::string::npos) << text;
  // Only the record differs from the table without a history.
  std::string stripped = text;
  stripped.erase(stripped.find("sizes "), std::string("sizes 0:1,0.05:0.1,0.15:1.5").size());
  EXPECT_EQ(stripped, plain.str());

  std::istringstream in(text);
  const LdhatTable back = read_lk_table(in, "t.txt");
  EXPECT_EQ(back.sizes.text(), "0:1,0.05:0.1,0.15:1.5");
  EXPECT_EQ(back.values(), t.values());
  EXPECT_TRUE(back.sizesRecorded);
  SizeHistory h;
  double theta = 0;
  std::istringstream in2(text), in3(plain.str());
  EXPECT_TRUE(read_table_sizes(in2, "t.txt", h, &theta));
  EXPECT_EQ(h.text(), "0:1,0.05:0.1,0.15:1.5");
  EXPECT_DOUBLE_EQ(theta, 0.01);
  EXPECT_FALSE(read_table_sizes(in3, "t.txt", h));
  EXPECT_TRUE(h.constant());
  EXPECT_EQ(derive_table(back, 3).sizes.text(), "0:1,0.05:0.1,0.15:1.5");

  // Quenzar's reader: the same table with and without the record.
  LikTable a, b;
  std::ostringstream progress, errors;
  const Console con{&progress, &errors, "test"};
  std::istringstream ia(text), ib(plain.str());
  ASSERT_TRUE(ReadLikTable(ia, "t.txt", a, con)) << errors.str();
  ASSERT_TRUE(ReadLikTable(ib, "t.txt", b, con)) << errors.str();
  EXPECT_EQ(a.numRate, b.numRate);
  EXPECT_EQ(a.rateGrid, b.rateGrid);
  EXPECT_EQ(a.configLik, b.configLik);
  EXPECT_EQ(a.configCounts, b.configCounts);

  // A record that is no history is refused naming the table.
  std::string bad = text;
  bad.replace(bad.find("sizes 0:1"), 9, "sizes 0:x");
  std::istringstream ibad(bad);
  const std::string e = Refusal([&]() { read_lk_table(ibad, "t.txt"); });
  EXPECT_NE(e.find("t.txt: the size history record: epoch 1 '0:x'"), std::string::npos) << e;
}

}  // namespace
}  // namespace qz
