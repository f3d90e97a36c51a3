// Command line, settings and the derived arrays of a run.
#include <gtest/gtest.h>

#include <cmath>

#include "mixliktool.h"
#include "regionsearch.h"
#include "quenzar.h"
#include "testutil.h"

namespace {

std::vector<std::string> Args(std::vector<std::string> extra) {
  std::vector<std::string> a = {QUENZAR_BIN, "table", "locs", "sites", "res"};
  a.insert(a.end(), extra.begin(), extra.end());
  return a;
}

bool Parse(const std::vector<std::string>& args, RunOptions& run) {
  std::vector<char*> argv;
  for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
  FileNames names;
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), names, run);
}

}  // namespace

TEST(CommandLine, MisuseShowsHelpOnStandardErrorAndExitsOne) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // first line on standard error
  };
  const Case cases[] = {
      {{QUENZAR_BIN}, "Quenzar"},
      {{QUENZAR_BIN, "a", "b", "c"}, "Quenzar"},
      {{QUENZAR_BIN, "a", "b", "c", "d", "e"}, "Quenzar"},
      {Args({"-F"}), "Quenzar"},
      {Args({"-f", "0.1"}), "Quenzar"},
      {Args({"--F", "0.1"}), "Quenzar"},
      {Args({"-F=0.1", "x"}), "Quenzar"},
      {Args({"7", "26"}), "Quenzar"},
      {Args({"-F", "0.5"}), "MAF should be less than 0.5!"},
      {Args({"-F", "nan"}), "MAF should be less than 0.5!"},
      {Args({"-F", "-inf"}), "MAF should be less than 0.5!"},
      {Args({"-W", "0"}), "Window length should be no positive integer!"},
      {Args({"-W", "-3"}), "Window length should be no positive integer!"},
      {Args({"-W", "abc"}), "Window length should be no positive integer!"},
      {Args({"-W", "2147483648"}), "Window length should be no positive integer!"},
      {Args({"-W", "10001"}), "Window length should be at most 10000!"},
      {Args({"-T", "0"}), "LLR threshold should be positive!"},
      {Args({"-T", "inf"}), "LLR threshold should be positive!"},
      {Args({"-P", "0"}), "Effective population size should be a positive integer!"},
      {Args({"-P", "99999999999"}), "Effective population size should be a positive integer!"},
      {Args({"-W", "9", "-W", "0"}), "Window length should be no positive integer!"},
      {Args({"-F", "0.6", "-W", "0"}), "MAF should be less than 0.5!"},
  };
  for (const Case& c : cases) {
    RunResult r = RunProgram(c.args);
    std::vector<std::string> err = Lines(r.err);
    SCOPED_TRACE(c.args.size() > 6 ? c.args[5] + " " + c.args[6] : "count");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err[0], c.message);
    // The help text follows the message and ends with its last line.
    EXPECT_EQ(err.back(), "Please note that the format of input files are the same as LDhat 2.0.");
    EXPECT_EQ(err.size(), c.message == "Quenzar" ? 23u : 24u);
  }
}

TEST(CommandLine, HelpTextLines) {
  RunResult r = RunProgram({QUENZAR_BIN});
  std::vector<std::string> err = Lines(r.err);
  ASSERT_EQ(err.size(), 23u);
  EXPECT_EQ(err[2], "  Detect recombination hotspots, using TWPLL.");
  for (int i : {4, 5, 6}) EXPECT_EQ(err[i].substr(0, 2), "  ");
  EXPECT_EQ(err[11], "");
  EXPECT_EQ(err[13],
            "% ./Quenzar lookupTable inLocs inData outRes effWinLen LLRThrd [-F MAF] "
            "[-W windLen] [-T LLRthrd] [-P effPopuSize]");
  EXPECT_EQ(err[20], "  Quenzar lk_n180_t0.001 locs hap res -F 0.10 -P 12000");
}

TEST(CommandLine, AcceptedValuesParseTheLeadingNumber) {
  struct Case {
    std::vector<std::string> opts;
    double maf;
    int winLen;
    double llr;
    int popu;
  };
  const Case cases[] = {
      {{}, 0.05, 7, 26.0, 10000},
      {{"-F", "0.49"}, 0.49, 7, 26.0, 10000},
      {{"-F", "-0.2"}, -0.2, 7, 26.0, 10000},
      {{"-F", "abc"}, 0.0, 7, 26.0, 10000},
      {{"-W", "1"}, 0.05, 1, 26.0, 10000},
      {{"-W", "5kb"}, 0.05, 5, 26.0, 10000},
      {{"-W", "7.9"}, 0.05, 7, 26.0, 10000},
      {{"-T", "0.001"}, 0.05, 7, 0.001, 10000},
      {{"-P", "12000", "-F", "0.1", "-W", "3", "-W", "9"}, 0.1, 9, 26.0, 12000},
  };
  for (const Case& c : cases) {
    RunOptions run;
    std::vector<std::string> a = {"Quenzar", "t", "l", "s", "r"};
    a.insert(a.end(), c.opts.begin(), c.opts.end());
    ASSERT_TRUE(Parse(a, run));
    EXPECT_EQ(run.maf, c.maf);
    EXPECT_EQ(run.winLen, c.winLen);
    EXPECT_EQ(run.llrThrd, c.llr);
    EXPECT_EQ(run.popuSize, c.popu);
  }
}

TEST(Settings, DefaultsTrialRatesAndWeights) {
  RunOptions run{0.05, 7, 26.0, 10000};
  OptSr opt;
  RateSearch rates;
  WinWeight win;
  BootPara boot;
  IniSettings(run, opt, rates, win, boot);
  EXPECT_EQ(opt.popuScale, 1.0);
  EXPECT_EQ(opt.popuScale * opt.hotRate, 4.0);
  ASSERT_EQ(rates.numTrial, 200);
  EXPECT_DOUBLE_EQ(rates.trialRate[0], 0.015);
  EXPECT_NEAR(rates.trialRate[199], 150.0, 1e-9);
  EXPECT_NEAR(rates.trialRate[130], 6.154, 5e-4);
  for (int i = 1; i < 200; ++i) EXPECT_LT(rates.trialRate[i - 1], rates.trialRate[i]);
  // Rate index 121 is the first at or above the default hot threshold 4.0.
  EXPECT_LT(rates.trialRate[120], 4.0);
  EXPECT_GE(rates.trialRate[121], 4.0);
  const double expect[6] = {0.5831, 0.7804, 0.8814, 0.9395, 0.9735, 0.9921};
  ASSERT_EQ(win.edgeWt.size(), 6u);
  for (int b = 0; b < 6; ++b) EXPECT_NEAR(win.edgeWt[b], expect[b], 5e-5);
  EXPECT_EQ(win.wt[2], 1.0 / 3);
  EXPECT_EQ(win.llrThrd, 26.0);
  EXPECT_EQ(boot.numRep, 1);
  EXPECT_EQ(boot.bootMode, 0);
  // The fixed settings of the fits and the search.
  EXPECT_EQ(opt.maxFail, 5);
  EXPECT_EQ(opt.startRateInd, 130);
  EXPECT_EQ(opt.tagSpan, 4);
  EXPECT_EQ(opt.hotRate, 4.0);
  EXPECT_EQ(opt.maxHotFrac, 0.5);
  EXPECT_EQ(win.gridLen, 0.2);
  EXPECT_EQ(win.maxHotLen, 12);
  EXPECT_EQ(win.minHotLen, 4);
  EXPECT_EQ(win.refitFrac, 0.1);
  EXPECT_EQ(win.lenBonus, 0.1);
  EXPECT_EQ(boot.seed, 13427);

  run.popuSize = 12000;
  run.winLen = 2;
  IniSettings(run, opt, rates, win, boot);
  EXPECT_DOUBLE_EQ(opt.popuScale * opt.hotRate, 4.8);
  ASSERT_EQ(win.edgeWt.size(), 1u);
  EXPECT_DOUBLE_EQ(win.edgeWt[0], 1.25 / 1.5);

  run.winLen = 1;
  IniSettings(run, opt, rates, win, boot);
  EXPECT_EQ(win.wt.size(), 1u);
  EXPECT_TRUE(win.edgeWt.empty());
}
