#include "region.h"

#include <cmath>
#include <memory>
#include <new>
#include <sstream>

#include "bootstrap.h"
#include "fastcurves.h"
#include "fastsearch.h"
#include "inputguard.h"
#include "mixliktool.h"
#include "regionsearch.h"
#include "paircurves.h"
#include "readfile.h"
#include "report.h"
#include "searchtool.h"
#include "singlelik.h"
#include "truncliktool.h"
#include "workpool.h"

void IniSettings(const RunOptions& run, OptSr& opt, RateSearch& rates, WinWeight& win,
                 BootPara& boot) {
  win.winLen = run.winLen;
  win.refitFrac = 0.1;
  win.lenBonus = 0.1;
  opt.popuScale = run.popuSize / 10000.0;
  win.gridLen = 0.2;
  win.maxHotLen = run.maxHotLen;
  win.minHotLen = run.minHotLen;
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
  for (int k = 0; k < win.winLen; ++k)
    win.wt[k] = run.weightPower == 1.0 ? 1.0 / (k + 1) : std::pow(k + 1.0, -run.weightPower);
  win.edgeWt.assign(win.winLen - 1, 0.0);
  EdgeWt(win);
  rates.numTrial = 200;
  rates.maxRate = 150.0;
  rates.minRate = 0.015;
  rates.trialRate.assign(rates.numTrial, 0.0);
  RateVect(rates);
}

std::vector<double> TrialRates() {
  OptSr opt;
  RateSearch rates;
  WinWeight win;
  BootPara boot;
  IniSettings(RunOptions(), opt, rates, win, boot);
  return rates.trialRate;
}

namespace {

// Refuses a selected data set on which the search cannot run.
bool CheckSearchable(const Loci& loci, const WinWeight& win, const OptSr& opt, bool fast,
                     const std::string& file, const Console& con) {
  if (loci.numSnp < opt.tagSpan + 1) {
    ReportFileError(con, file,
                    std::to_string(loci.numSnp) +
                        " SNPs pass the frequency threshold; the search needs at least " +
                        std::to_string(opt.tagSpan + 1));
    return false;
  }
  const double span = loci.pos[loci.numSnp - 1] - loci.pos[0];
  if (!(span / win.gridLen < kMaxNumGrid - 2)) {
    std::ostringstream msg;
    msg << "the selected SNPs span " << span << " units, more than the " << kMaxNumGrid - 1
        << " grid blocks of " << win.gridLen
        << " the search can hold (positions are expected in kb)";
    ReportFileError(con, file, msg.str());
    return false;
  }
  GridRate grid;
  CalNumGrid(grid, loci, win);
  // Per candidate its record, and with the fast fitter the records of its
  // last fits.
  const double perCandidate =
      static_cast<double>(sizeof(NewHot)) + (fast ? FastFitterBytesPerCandidate() : 0.0);
  const double searchBytes = static_cast<double>(grid.numGrid) *
                             (perCandidate * (win.maxHotLen - win.minHotLen + 1.0) + 96.0);
  if (!FitsInMemory(searchBytes)) {
    std::ostringstream msg;
    msg << "the selected SNPs span " << grid.numGrid - 1 << " grid blocks, whose candidate "
        << "hotspots need more than this machine's memory (positions are expected in kb)";
    ReportFileError(con, file, msg.str());
    return false;
  }
  if (grid.numGrid < 2) {
    ReportFileError(con, file,
                    "the selected SNPs all lie within 0.0005 of the first one; "
                    "the search needs a region of at least one grid block");
    return false;
  }
  return true;
}

// The pair arrays grow with the square of the SNP count; refuses a data set
// whose arrays cannot fit in this machine's memory before touching any, then
// sizes them.
bool AllocatePairs(DataLikMatrix& m, long long numPair, int numCfg, int numRate, bool fast,
                   const std::string& file, const Console& con) {
  const double pairBytes =
      static_cast<double>(numPair) * (fast ? 4.0 : 4.0 + 4.0 * numCfg + 8.0 * numRate);
  if (!FitsInMemory(pairBytes)) {
    std::ostringstream msg;
    msg.precision(3);
    msg << m.numSnp << " SNPs pass the frequency threshold: their " << numPair
        << " pairs need " << pairBytes / 1e9 << " GB, more than the "
        << MachineMemoryBytes() / 1e9 << " GB of memory of this machine";
    ReportFileError(con, file, msg.str());
    return false;
  }
  if (!AllocateArray(m.pairRow, numPair, file, "pair rows", con)) return false;
  if (fast) return true;
  return AllocateArray(m.pairConfig, numPair * numCfg, file, "pair configurations", con) &&
         AllocateArray(m.pairLik, numPair * numRate, file, "pair likelihoods", con);
}

// Selection, replicates, pair curves and search; false after a message.
bool RunRegion(const LikTable& table, const Sequ& raw, const Loci& rawLoci,
               const RegionSettings& settings, const Console& con, RegionResult& res) {
  const std::string& dataName = settings.dataName;
  OptSr opt;
  RateSearch rates;
  WinWeight win;
  BootPara boot;
  IniSettings(settings.run, opt, rates, win, boot);
  std::unique_ptr<WorkPool> ownPool;
  WorkPool* pool = settings.pool;
  if (pool == nullptr && settings.threads > 1) {
    ownPool.reset(new WorkPool(settings.threads));
    pool = ownPool.get();
  }
  ReplicateRng rng;
  IniReplicateRng(rng, static_cast<unsigned>(boot.seed));

  Sequ sel;
  Loci& loci = res.selected;
  if (!SelectSnps(raw, rawLoci, settings.run.maf, sel, loci, res.selectedSite, con)) return false;
  const int numSnp = sel.numSnp;
  const int numSeq = sel.numSeq;
  const int numHap = table.numHap;
  const bool diploid = sel.ploidy == 2;
  const int nInd = diploid ? numHap / 2 : numHap;
  const long long numPair = static_cast<long long>(numSnp) * (numSnp - 1) / 2;

  DataLikMatrix m;
  m.numSnp = numSnp;
  m.numRate = table.numRate;
  if (!AllocatePairs(m, numPair, diploid ? 16 : 9, table.numRate, settings.fast, dataName, con))
    return false;
  m.curveSrc = m.pairLik.data();
  std::vector<double> lnfac(numHap + 2);
  std::vector<int> sample(numSeq);
  std::vector<int> poly(numSnp), mono(numSnp);
  GetLnfac(lnfac.data(), numHap + 2);

  std::ostream& out = *con.out;
  for (int r = 0; r < boot.numRep;) {
    out << std::endl << std::endl;
    if (boot.bootMode == 1) {
      out << "Bootstrap " << r << "..." << std::endl;
    } else if (boot.bootMode == 2) {
      out << "Subsample " << r << "..." << std::endl;
    } else {
      out << "Original data." << std::endl;
    }
    Bootstrap(sample.data(), numSeq, boot.bootMode, rng);
    int numPoly =
        SnpHetero(poly.data(), mono.data(), sel.seq.data(), numSnp, sample.data(), nInd, 0.0);
    if (numPoly != numSnp) {
      *con.err << "DISCARD ONE BOOTSTRAP!!" << std::endl;
      if (boot.bootMode == 1 || boot.bootMode == 2) continue;
      std::ostringstream msg;
      msg << "selected SNP " << mono[0] + 1 << " (position " << loci.pos[mono[0]]
          << ") shows a single allele among the first " << nInd
          << (diploid ? " individuals" : " sequences") << "; the data cannot be analysed";
      ReportFileError(con, dataName, msg.str());
      return false;
    }
    out << "Calculating likelihood... " << std::endl;
    const bool curves =
        settings.fast
            ? FillPairCurves(m, sel, loci, table, sample.data(), nInd, lnfac.data(), dataName, con,
                             pool)
            : StorePairCurves(m, sel, loci, table, sample.data(), nInd, lnfac.data(), dataName,
                              con);
    if (!curves) return false;
    out << "OK!" << std::endl;
    if (!CheckSearchable(loci, win, opt, settings.fast, settings.locsName, con)) return false;
    GridRate grid;
    SNPRate snp;
    HotReg hot;
    IniSearch(grid, snp, hot, loci, win, out);
    SearchFitter fitter = settings.fast
                              ? MakeFastFitter(rates, loci, m, table, win, opt, grid, snp, pool)
                              : MakePlainFitter(rates, loci, m, table, win, opt, grid, snp);
    if (settings.oneRateFitOnly) {
      res.wholeRateInd = fitter.wholeRegionRate();
      return true;
    }
    SearchOutcome outcome;
    MixHot(rates, loci, m, table, win, hot, opt, grid, snp, fitter, out, outcome,
           settings.firstIterationOnly);
    CollectResult(hot, grid, loci, rates, win, outcome, res);
    if (settings.refitBackground && !settings.firstIterationOnly) {
      // Every block outside the accepted hotspots is background now.
      HotReg final = hot;
      for (int b = 0; b + 1 < grid.numGrid; ++b) final.bkTag[b] = final.hotTag[b] != 0 ? 1 : 0;
      fitter.stateChanged(final);
      res.refitBkRateInd = fitter.stateBkRate(final);
    }
    ++r;
  }
  return true;
}

// The last message of a failure without "program: " and the name it gives.
std::string ReasonOf(const std::string& text, const RegionSettings& s) {
  std::string line = LastMessage(text, s.program);
  for (const std::string& prefix : {s.dataName + ": ", s.locsName + ": "}) {
    if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
  }
  return line;
}

// The transcript starts in the stream's default float format; the caller's
// format is given back on return.
struct FormatGuard {
  std::ostream& s;
  std::ios::fmtflags flags;
  std::streamsize precision;
  explicit FormatGuard(std::ostream& os) : s(os), flags(os.flags()), precision(os.precision()) {
    s.unsetf(std::ios::floatfield);
    s.precision(6);
  }
  ~FormatGuard() {
    s.flags(flags);
    s.precision(precision);
  }
};

}  // namespace

void CollectResult(const HotReg& hot, const GridRate& grid, const Loci& loci,
                   const RateSearch& rates, const WinWeight& win, const SearchOutcome& outcome,
                   RegionResult& res) {
  const double first = loci.pos[0];
  auto call = [&](const Inter& inter, int rateInd, int bkRateInd, double gain) {
    return HotspotCall{inter, win.gridLen * inter.start + first, win.gridLen * inter.end + first,
                       rateInd, bkRateInd, gain};
  };
  res.numGrid = grid.numGrid;
  res.gridLen = win.gridLen;
  res.trialRate = rates.trialRate;
  res.wholeRateInd = outcome.wholeRateInd;
  res.bkRateInd = hot.numHot > 0 ? hot.bkRateInd[hot.numHot - 1] : hot.rateInd[0];
  res.hotSnpFrac = outcome.snpFrac;
  res.hotLenFrac = outcome.lenFrac;
  res.hotspots.clear();
  for (int h = 0; h < hot.numHot; ++h)
    res.hotspots.push_back(
        call(hot.hotInter[h], hot.hotRateInd[h], hot.bkRateInd[h], hot.hotDLik[h]));
  res.haveFirstBest = outcome.haveFirstBest;
  if (outcome.haveFirstBest) {
    const NewHot& b = outcome.firstBest;
    res.firstBest = call(b.inter, b.hotRateInd, b.bkRateInd, b.dLik);
  }
  res.numIteration = outcome.numIteration;
}

RegionResult AnalyseRegion(const LikTable& table, const Sequ& raw, const Loci& rawLoci,
                           const RegionSettings& settings, std::ostream& transcript) {
  FormatGuard format(transcript);
  std::ostringstream err;
  const Console con{&transcript, &err, settings.program};
  RegionResult res;
  res.numSite = raw.numSnp;
  res.numSeq = raw.numSeq;
  res.ploidy = raw.ploidy;
  try {
    res.ok = RunRegion(table, raw, rawLoci, settings, con, res);
  } catch (const std::bad_alloc&) {
    ReportError(con, "out of memory");
    res.ok = false;
  }
  if (!res.ok) {
    res.errorText = err.str();
    res.reason = ReasonOf(res.errorText, settings);
  }
  return res;
}
