// Shared plain records of a Quenzar run: settings, input data, pair curves,
// rate grid and hot-region state. Owning arrays are std::vector; everything
// else is a plain value. Multi-dimensional arrays are flat, row-major.
#ifndef QUENZAR_RECORDS_H
#define QUENZAR_RECORDS_H

#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The four file names of a run, copied from the command line.
struct FileNames {
  std::string lookupTable;  // two-locus likelihood lookup table
  std::string inData;       // sequence file
  std::string inLocs;       // locs file
  std::string outRes;       // results file
};

// Settings of the rate fits and of the potential-hot tagging.
struct OptSr {
  int maxFail;        // successive steps without strict gain that end a search
  int startRateInd;   // centre of the whole-region rate search
  int tagSpan;        // SNP intervals per local window of the tagging
  double hotRate;     // potential-hot rate threshold at population size 10000
  double popuScale;   // effective population size / 10000
  double maxHotFrac;  // cap on tagged intervals, as a fraction of the SNP count
};

// Trial rates of every one-dimensional fit: population recombination rates
// per unit of locs-file distance, strictly ascending.
struct RateSearch {
  std::vector<double> trialRate;  // numTrial entries
  int numTrial;
  double maxRate;
  double minRate;
};

// Window and weights of the windowed likelihood, grid and search sizes.
struct WinWeight {
  int winLen;                  // pairs at most winLen SNPs apart are counted
  std::vector<double> wt;      // wt[d-1]: weight of a pair d SNPs apart
  double gridLen;              // block length, locs-file units
  int maxHotLen;               // longest candidate, in blocks
  int minHotLen;               // shortest candidate, in blocks
  double llrThrd;              // acceptance threshold of a gain
  std::vector<double> edgeWt;  // winLen - 1 edge-correction factors
  double refitFrac;            // re-fit only gains above refitFrac * llrThrd
  double lenBonus;             // length bonus of the best-candidate choice
};

// Replicate settings.
struct BootPara {
  int numRep;    // number of replicates
  int bootMode;  // 0 data as read, 1 bootstrap, 2 subsample
  int seed;      // seed of the random generator
};

// The lookup table: log-likelihood of every canonical configuration at every
// grid rate.
struct LikTable {
  int numHap;                      // sample size in haplotypes
  std::vector<double> rateGrid;    // numRate rates, uniform from 0
  int numRate;
  std::vector<int> configCounts;   // 4 ints per row, file order
  int numConfig;
  std::vector<double> configLik;   // row c, rate k at c * numRate + k
};

// Allele characters of a sample: sequence s, site k at s * numSnp + k, stored
// as character codes ('0', '1', '2', '?').
struct Sequ {
  std::vector<int> seq;
  int numSeq;
  int numSnp;
  int ploidy;  // 2: genotypes, anything else: haplotypes
};

// SNP positions in locs-file units, file order.
struct Loci {
  int numSnp;
  std::vector<double> pos;
};

// A counted vector of int (here: per-site selection flags).
struct IntVect {
  int len;
  std::vector<int> val;
};

// The allocator of arrays that are written in full before they are read:
// the entries a resize adds are left uninitialised (default-initialised)
// instead of zero-filled, so that sizing a large array costs no pass over it
// on one thread, and the threads that then fill it take its pages.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// The rows of the pairs and a store of curves (see DataLikMatrix).
using PairRows = std::vector<int, DefaultInitAllocator<int>>;
using CurveStore = std::vector<double, DefaultInitAllocator<double>>;

// Log-likelihood curves of every SNP pair of one replicate. For SNPs i < j
// the packed index i * numSnp + j - (i+1)(i+2)/2 holds in pairRow the row of
// the pair's curve; the curve of row r starts at curveSrc + r * numRate.
// The straightforward pipeline stores one row per pair in pairLik; the fast
// one points curveSrc at the table or at a store of shared curves.
struct DataLikMatrix {
  PairRows pairRow;              // written for every pair before it is read
  std::vector<int> pairConfig;   // raw counts, numCfg per row
  CurveStore pairLik;            // numRate per row, each written before it is read
  int numSnp;
  int numRate;
  const double* curveSrc;        // base of the curves pairRow refers to
};

// A closed range of indices [start, end].
struct Inter {
  int start;
  int end;
};

// Block grid of the rate map; block b runs from gridPos[b] to gridPos[b+1].
struct GridRate {
  std::vector<int> rateInd;     // numGrid - 1 trial-rate indices
  std::vector<double> gridPos;  // numGrid positions
  int numGrid;
  double gridLen;
};

// Per-interval view of the rate map.
struct SNPRate {
  std::vector<double> accRate;  // numSnp - 1 accumulated rates
  std::vector<double> snpPos;   // numSnp positions
  int numSnp;
};

// Hot-region state of one search run; per-block arrays have numGrid - 1
// entries, and so have the slot arrays of the accepted hotspots.
struct HotReg {
  int numGrid;
  std::vector<int> hotTag;
  std::vector<int> bkTag;
  std::vector<int> freeTag;
  std::vector<int> rateInd;
  int numHot;
  std::vector<Inter> hotInter;
  std::vector<double> hotDLik;
  std::vector<int> hotRateInd;
  std::vector<int> bkRateInd;
};

// One candidate hotspot.
struct NewHot {
  int avail;
  double dLik;
  Inter inter;  // grid points [start, end]: blocks start .. end-1
  int bkRateInd;
  int hotRateInd;
  int snpStart;
  int snpEnd;
  int snpSpan;
};

// One hotspot of a search: accepted, or the best candidate of an iteration.
struct HotspotCall {
  Inter inter;    // grid points [start, end]: blocks start .. end-1
  double start;   // gridLen * inter.start + the first selected position
  double end;     // gridLen * inter.end + the first selected position
  int rateInd;    // its own rate, a trial-rate index
  int bkRateInd;  // the background rate fitted with it
  double gain;    // edge-corrected gain in windowed log-likelihood
};

// What the analysis of one region gives its caller. Positions are in the
// unit of the positions given (kb for the LDhat layouts), rates are indices
// into trialRate, a population recombination rate per unit of length.
struct RegionResult {
  bool ok = false;
  // A failure: the lines the run wrote on its error stream, each with its
  // line end, and the last message without the program's and file's names
  // (a sentence for a table of windows).
  std::string errorText;
  std::string reason;
  int numSite = 0;                // sites given
  int numSeq = 0;                 // sequences given
  int ploidy = 0;                 // 2: genotypes; anything else: haplotypes
  Loci selected{0, {}};           // SNPs that pass the frequency threshold
  std::vector<int> selectedSite;  // index of each among the sites given
  int numGrid = 0;                // grid points, from selected.pos[0]
  double gridLen = 0.0;
  std::vector<double> trialRate;  // the rates the indices refer to
  int wholeRateInd = -1;          // best uniform rate of the whole region
  int bkRateInd = -1;             // background rate of the final state
  int refitBkRateInd = -1;        // the background refitted outside the hotspots
                                  // (RegionSettings::refitBackground), or -1
  double hotSnpFrac = 0.0;        // potential-hot coverage: share of intervals
  double hotLenFrac = 0.0;        // and share of the length
  std::vector<HotspotCall> hotspots;  // in order of acceptance
  bool haveFirstBest = false;     // iteration 0 had a candidate with a gain
  HotspotCall firstBest{{0, 0}, 0.0, 0.0, 0, 0, 0.0};  // accepted or not
  int numIteration = 0;           // search iterations run
};

#endif
