#include "quenzar.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "bootstrap.h"
#include "fastcurves.h"
#include "fastsearch.h"
#include "mixliktool.h"
#include "readfile.h"
#include "regliktool.h"
#include "report.h"
#include "searchtool.h"
#include "singlelik.h"
#include "truncliktool.h"

namespace {

const char* const kHelp[] = {
    "Quenzar",
    "Description:",
    "  Detect recombination hotspots, using TWPLL.",
    "Author:",
    "  The Quenzar developers; report problems through the project's issue tracker",
    "  Quenzar project: statistical genetics software",
    "  Recombination hotspot detection from population SNP data",
    "Version:",
    "  1.3",
    "Last Modified:",
    "  May 29, 2006",
    "",
    "Usage:",
    "% ./Quenzar lookupTable inLocs inData outRes effWinLen LLRThrd [-F MAF] [-W windLen] "
    "[-T LLRthrd] [-P effPopuSize]",
    "The parameters in the brackets are optinal.",
    "",
    "e.g.",
    "  Quenzar lk_n180_t0.001 locs hap res",
    "",
    "e.g.",
    "  Quenzar lk_n180_t0.001 locs hap res -F 0.10 -P 12000",
    "",
    "Please note that the format of input files are the same as LDhat 2.0.",
};

// Rejects an option value: its message, then the help text.
bool Reject(const char* message) {
  std::cerr << message << std::endl;
  PrintHelp();
  return false;
}

// strtol of the leading number; false when it does not fit an int.
bool ParseInt(const char* text, int& value) {
  errno = 0;
  long v = std::strtol(text, nullptr, 10);
  if (errno == ERANGE || v > INT_MAX || v < INT_MIN) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

void PrintHelp() {
  for (const char* line : kHelp) std::cerr << line << std::endl;
}

bool ParseCommandLine(int argc, char** argv, FileNames& names, RunOptions& run) {
  if (argc != 5 && argc != 7 && argc != 9 && argc != 11 && argc != 13) {
    PrintHelp();
    return false;
  }
  names.lookupTable = argv[1];
  names.inLocs = argv[2];
  names.inData = argv[3];
  names.outRes = argv[4];
  run.maf = 0.05;
  run.winLen = 7;
  run.llrThrd = 26.0;
  run.popuSize = 10000;
  for (int i = 5; i < argc; i += 2) {
    const std::string word = argv[i];
    const char* value = argv[i + 1];
    if (word == "-F") {
      double v = std::strtod(value, nullptr);
      if (!std::isfinite(v) || !(v < 0.5)) return Reject("MAF should be less than 0.5!");
      run.maf = v;
    } else if (word == "-W") {
      int v = 0;
      if (!ParseInt(value, v) || v <= 0)
        return Reject("Window length should be no positive integer!");
      if (v > kMaxWinLen) return Reject("Window length should be at most 10000!");
      run.winLen = v;
    } else if (word == "-T") {
      double v = std::strtod(value, nullptr);
      if (!std::isfinite(v) || !(v > 0)) return Reject("LLR threshold should be positive!");
      run.llrThrd = v;
    } else if (word == "-P") {
      int v = 0;
      if (!ParseInt(value, v) || v <= 0)
        return Reject("Effective population size should be a positive integer!");
      run.popuSize = v;
    } else {
      PrintHelp();
      return false;
    }
  }
  return true;
}

void IniSettings(const RunOptions& run, OptSr& opt, RateSearch& rates,
                 WinWeight& win, BootPara& boot) {
  win.winLen = run.winLen;
  win.refitFrac = 0.1;
  win.lenBonus = 0.1;
  opt.popuScale = run.popuSize / 10000.0;
  win.gridLen = 0.2;
  win.maxHotLen = 12;
  win.minHotLen = 4;
  opt.maxFail = 5;
  opt.startRateInd = 130;
  opt.tagSpan = 4;
  opt.hotRate = 4.0;
  opt.maxHotFrac = 0.5;
  boot.bootMode = 0;
  boot.numRep = 1;
  boot.seed = 13427;
  win.llrThrd = run.llrThrd;
  win.wt.assign(win.winLen, 0.0);
  for (int k = 0; k < win.winLen; ++k) win.wt[k] = 1.0 / (k + 1);
  win.edgeWt.assign(win.winLen - 1, 0.0);
  EdgeWt(win);
  rates.numTrial = 200;
  rates.maxRate = 150.0;
  rates.minRate = 0.015;
  rates.trialRate.assign(rates.numTrial, 0.0);
  RateVect(rates);
}

namespace {

// Refuses a selected data set on which the search cannot run.
bool CheckSearchable(const Loci& loci, const WinWeight& win, const OptSr& opt,
                     const std::string& file) {
  if (loci.numSnp < opt.tagSpan + 1) {
    ReportFileError(file, std::to_string(loci.numSnp) +
                              " SNPs pass the frequency threshold; the search needs at least " +
                              std::to_string(opt.tagSpan + 1));
    return false;
  }
  const double span = loci.pos[loci.numSnp - 1] - loci.pos[0];
  if (!(span / win.gridLen < kMaxNumGrid - 2)) {
    std::ostringstream msg;
    msg << "the selected SNPs span " << span << " units, more than the "
        << kMaxNumGrid - 1 << " grid blocks of " << win.gridLen
        << " the search can hold (positions are expected in kb)";
    ReportFileError(file, msg.str());
    return false;
  }
  GridRate grid;
  CalNumGrid(grid, loci, win);
  const double searchBytes =
      static_cast<double>(grid.numGrid) *
      (sizeof(NewHot) * (win.maxHotLen - win.minHotLen + 1.0) + 96.0);
  const double physBytes = static_cast<double>(sysconf(_SC_PHYS_PAGES)) *
                           static_cast<double>(sysconf(_SC_PAGESIZE));
  if (physBytes > 0 && searchBytes > physBytes) {
    std::ostringstream msg;
    msg << "the selected SNPs span " << grid.numGrid - 1 << " grid blocks, whose candidate "
        << "hotspots need more than this machine's memory (positions are expected in kb)";
    ReportFileError(file, msg.str());
    return false;
  }
  if (grid.numGrid < 2) {
    ReportFileError(file, "the selected SNPs all lie within 0.0005 of the first one; "
                          "the search needs a region of at least one grid block");
    return false;
  }
  return true;
}

}  // namespace

bool ProcFile(LikTable& table, RateSearch& rates, FileNames& names, BootPara& boot,
              WinWeight& win, OptSr& opt, double maf, bool fast) {
  Sequ sel;
  Loci loci;
  if (!ReadDataSet(names, table, maf, sel, loci)) return false;

  const int numSnp = sel.numSnp;
  const int numSeq = sel.numSeq;
  const int numHap = table.numHap;
  const int numRate = table.numRate;
  const bool diploid = sel.ploidy == 2;
  const int numCfg = diploid ? 16 : 9;
  const int nInd = diploid ? numHap / 2 : numHap;
  const long long numPair = static_cast<long long>(numSnp) * (numSnp - 1) / 2;

  DataLikMatrix m;
  std::vector<int> counts(numCfg);
  // The pair arrays grow with the square of the SNP count; refuse a data set
  // whose arrays cannot fit in this machine's memory before touching any.
  const double pairBytes = static_cast<double>(numPair) *
                           (fast ? 4.0 : 4.0 + 4.0 * numCfg + 8.0 * numRate);
  const double physBytes = static_cast<double>(sysconf(_SC_PHYS_PAGES)) *
                           static_cast<double>(sysconf(_SC_PAGESIZE));
  if (physBytes > 0 && pairBytes > physBytes) {
    std::ostringstream msg;
    msg.precision(3);
    msg << numSnp << " SNPs pass the frequency threshold: their " << numPair
        << " pairs need " << pairBytes / 1e9 << " GB, more than the " << physBytes / 1e9
        << " GB of memory of this machine";
    ReportFileError(names.inData, msg.str());
    return false;
  }
  if (!AllocateArray(m.pairRow, numPair, names.inData, "pair rows")) return false;
  if (!fast && (!AllocateArray(m.pairConfig, numPair * numCfg, names.inData,
                               "pair configurations") ||
                !AllocateArray(m.pairLik, numPair * numRate, names.inData,
                               "pair likelihoods")))
    return false;
  std::vector<double> lnfac(numHap + 2);
  std::vector<int> sample(numSeq);
  std::vector<double> curve(numRate), curve2(numRate);
  std::vector<int> poly(numSnp), mono(numSnp);
  m.numSnp = numSnp;
  m.numRate = numRate;
  m.curveSrc = m.pairLik.data();
  GetLnfac(lnfac.data(), numHap + 2);

  for (int r = 0; r < boot.numRep;) {
    std::cout << std::endl << std::endl;
    if (boot.bootMode == 1) {
      std::cout << "Bootstrap " << r << "..." << std::endl;
    } else if (boot.bootMode == 2) {
      std::cout << "Subsample " << r << "..." << std::endl;
    } else {
      std::cout << "Original data." << std::endl;
    }
    Bootstrap(sample.data(), numSeq, boot.bootMode);
    int numPoly = SnpHetero(poly.data(), mono.data(), sel.seq.data(), numSnp,
                            sample.data(), nInd, 0.0);
    if (numPoly != numSnp) {
      std::cerr << "DISCARD ONE BOOTSTRAP!!" << std::endl;
      if (boot.bootMode == 1 || boot.bootMode == 2) continue;
      std::ostringstream msg;
      msg << "selected SNP " << mono[0] + 1 << " (position " << loci.pos[mono[0]]
          << ") shows a single allele among the first " << nInd
          << (diploid ? " individuals" : " sequences") << "; the data cannot be analysed";
      ReportFileError(names.inData, msg.str());
      return false;
    }
    std::cout << "Calculating likelihood... " << std::endl;
    if (fast) {
      if (!FillPairCurves(m, sel, loci, table, sample.data(), nInd, lnfac.data(),
                          names.inData))
        return false;
      std::cout << "OK!" << std::endl;
      if (!CheckSearchable(loci, win, opt, names.inLocs)) return false;
      HotReg hot;
      if (!FastMixHot(rates, loci, m, table, win, hot, opt, names)) return false;
      ++r;
      continue;
    }
    long long p = 0;
    for (int i = 0; i + 1 < numSnp; ++i) {
      for (int j = i + 1; j < numSnp; ++j) {
        if (diploid) {
          GetPairFreqGeno(counts.data(), sel.seq.data(), numSnp, sample.data(), nInd, i, j);
          CalDipLik(curve.data(), curve2.data(), counts.data(), lnfac.data(), nInd,
                    numRate, table.configLik.data());
        } else {
          GetPairFreqHap(counts.data(), sel.seq.data(), numSnp, sample.data(), nInd, i, j);
          if (PairLacksAllele(counts.data())) {
            ReportPairWithoutRow(names.inData, loci, i, j);
            return false;
          }
          CalHapLik(curve.data(), counts.data(), lnfac.data(), numHap, numRate,
                    table.configLik.data());
        }
        std::copy(counts.begin(), counts.end(), m.pairConfig.begin() + p * numCfg);
        m.pairRow[PairIndex(i, j, numSnp)] = static_cast<int>(p);
        std::copy(curve.begin(), curve.end(), m.pairLik.begin() + p * numRate);
        ++p;
      }
    }
    std::cout << "OK!" << std::endl;
    if (!CheckSearchable(loci, win, opt, names.inLocs)) return false;
    HotReg hot;
    if (!MixHot(rates, loci, m, table, win, hot, opt, names)) return false;
    ++r;
  }
  return true;
}

namespace {

// Floating-point numbers on standard output start in the stream's default
// format; the search switches to fixed notation for the rest of the run.
// The caller's format is given back when the run returns, so that runs in
// one process (fuzzing, tests) each start as a fresh process does.
struct CoutFormat {
  std::ios::fmtflags flags = std::cout.flags();
  std::streamsize precision = std::cout.precision();
  CoutFormat() {
    std::cout.unsetf(std::ios::floatfield);
    std::cout.precision(6);
  }
  ~CoutFormat() {
    std::cout.flags(flags);
    std::cout.precision(precision);
  }
};

}  // namespace

int QuenzarMain(int argc, char** argv, bool fast) {
  CoutFormat format;
  FileNames names;
  RunOptions run;
  if (!ParseCommandLine(argc, argv, names, run)) return 1;
  OptSr opt;
  RateSearch rates;
  WinWeight win;
  BootPara boot;
  IniSettings(run, opt, rates, win, boot);
  srandom(static_cast<unsigned>(boot.seed));
  LikTable table;
  try {
    if (!LoadLikTable(names.lookupTable, table)) return 1;
    if (!ProcFile(table, rates, names, boot, win, opt, run.maf, fast)) return 1;
  } catch (const std::bad_alloc&) {
    std::cout << std::flush;
    ReportError("out of memory");
    return 1;
  }
  std::cout << "Program done successfully." << std::endl;
  return 0;
}
