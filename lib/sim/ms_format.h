// scrm (ms-compatible) as a simulator of the benchmarks: its command line
// from a sample size, rates, hotspots and a size history, running it, and
// reading its ms-format output into SNPs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sim_output.h"

namespace qz {

// One scrm run of a single locus, one replicate. Times are in scrm's unit,
// 4 N0 generations; theta and rho are over the whole locus (4 N0 mu L,
// 4 N0 r L).
struct ScrmRun {
  std::string program = "scrm";
  int numHap = 0;
  double theta = 0;
  double rho = 0;
  long long bp = 0;           // the locus length in bp, -r's number of sites
  bool absolute = false;      // -SC abs: positions in bp, not in (0, 1)
  int precision = 0;          // -p P, the digits of the positions; 0: scrm's default
  struct Rate {               // -sr POS RATE: RATE (as -r's) from bp POS on
    double pos, rate;
  };
  std::vector<Rate> rates;
  struct Size {               // -eN T SIZE: the size SIZE x N0 from time T on
    double time, size;
  };
  std::vector<Size> sizes;
  std::vector<unsigned long long> seeds;  // -seed S ...
  bool seedFirst = false;     // -seed before the -sr and -eN options
  // printf formats of the real numbers (theta, rho, the rates and the -eN
  // values) and of the -sr positions.
  std::string real = "%.17g";
  std::string site = "%.17g";
};

// "PROGRAM N 1 -t T -r R BP [-SC abs] [-p P] [-sr ...] [-eN ...] -seed S ..."
// (with seedFirst, -seed before -sr and -eN).
std::string ScrmCommand(const ScrmRun& run);

enum class CommandStatus { kOk, kCannotStart, kFailed };

// Runs cmd through the shell and collects its standard output in out;
// kFailed when it exits with a status other than 0.
CommandStatus RunCommand(const std::string& cmd, std::string& out);

// The first replicate of an ms-format text: after the "//" line,
// "segsites: S", then (S > 0) "positions: x1 .. xS" and one row of S
// characters '0'/'1' a haplotype.
struct MsSample {
  int numHap = 0;
  int segsites = -1;
  std::vector<double> positions;
  std::vector<std::string> rows;
};

enum class MsProblem {
  kNone,
  kNoSample,       // no "//" line, or no "segsites:" line after it
  kPositions,      // no positions line, or not S numbers on it
  kRowCount,       // not numHap rows
  kRowLength,      // a row not of S characters '0'/'1'
};

// Reads text into out; what was read stays in out when it fails (the rows
// found so far, for a caller naming their count).
MsProblem ReadMs(const std::string& text, int numHap, MsSample& out);

// The sample's SNPs: toBp turns a printed position into a 1-based bp (the
// SnpData's posMilli, thousandths of a kb); a SNP whose bp is not above the
// previous kept one's (or is not above 0) is dropped and counted.
SnpData SnpsFromMs(const MsSample& sample, const std::function<long long(double)>& toBp);

}  // namespace qz
