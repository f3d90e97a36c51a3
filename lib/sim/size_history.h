// A piecewise-constant population size history, shared by the simulator,
// the two-locus Monte Carlo and the exact table computation.
//
// Text form (the --sizes option): comma-separated epochs START:SIZE, e.g.
// "0:1,0.05:0.1,0.2:2". START is the time (backwards from the present) at
// which the epoch begins, in coalescent units of the reference population
// (2N0 generations, the units theta and rho are scaled by); the first epoch
// starts at 0 and starts increase strictly. SIZE is the population size
// relative to N0 (> 0) from START until the next epoch starts; the last
// epoch lasts forever. In an epoch of relative size s every pair of lineages
// coalesces at rate 1/s, while mutation (theta/2 per lineage) and
// recombination (rho/2 per lineage) keep their rates per unit of time.
//
// Files in absolute units (generations back from the present, sizes in
// individuals) turn into this form with the present size as N0: N0 is the
// size of the epoch that holds time 0, a start of g generations becomes
// g / (2 N0) and a size N becomes N / N0. The readers below do that for the
// forms users have; history_options.h reads them from a command line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qz {

struct SizeHistory {
  std::vector<double> start = {0.0};  // epoch starts, start[0] = 0
  std::vector<double> size = {1.0};   // relative sizes

  size_t epochs() const { return start.size(); }
  bool constant() const;  // one epoch of size 1
  // Epoch holding time t >= 0.
  size_t epoch_at(double t) const;
  // End of epoch e (infinity for the last).
  double end_of(size_t e) const;
  std::string text() const;
};

// Parses the text form; throws ToolError naming `what` and the bad epoch
// ("WHAT: epoch 2 '0:x', size: ..."): the record's place is `what` (an
// option such as "--sizes"), its token the epoch or number refused.
SizeHistory parse_size_history(const std::string& text, const std::string& what);
// The same for a history inside the file `file`, at `place` there ("FILE:
// PLACE: epoch 2 ...", the record's file and place).
SizeHistory parse_size_history(const std::string& text, const std::string& file, const std::string& place);

// One epoch in absolute units, with the line of its file for messages.
struct AbsoluteEpoch {
  double generations;  // start, generations back from the present, >= 0
  double size;         // individuals, > 0
  int line;
};

// The relative history of epochs in absolute units whose starts increase
// strictly. The first epoch is taken to start at 0 whatever its start (a
// file that begins later says nothing of the time before, so its first size
// is taken to hold back to the present); N0 is its size, returned in *n0.
// Neighbouring epochs of the same size are joined; starts and sizes are
// rounded to 12 significant digits (so that the history's text reads back
// to the same values). Throws ToolError naming
// `name` and the line of an epoch whose relative size leaves [1e-6, 1e6].
SizeHistory relative_history(const std::vector<AbsoluteEpoch>& epochs, const std::string& name, double* n0);

// The CSV of `smc++ plot -c`: a header naming the columns label, x and y
// (smc++ writes label,x,y,plot_type,plot_num), then one row a point: x the
// time in generations (in years when generationTime > 0: x / generationTime
// generations), y the effective size. A curve is the rows of one label and
// plot_num, in file order, x not decreasing. smc++ draws a curve through
// its points so that the size y[i] holds over (x[i-1], x[i]]: its
// piecewise-constant fits come as the end of each step with the step's
// size (and a first point at 0), or as runs of points of one size whose
// steps meet at an x written twice; both read back as the same steps under
// that rule. y[0] holds from 0 to x[0], the last size beyond the last x.
// `curve` chooses the curve: a label, or LABEL:PLOT_NUM when several curves
// share a label; it may be empty when the file holds one curve. Throws
// ToolError naming the file and the line (or the curves it holds).
SizeHistory read_smcpp_csv(std::istream& in, const std::string& name, const std::string& curve,
                           double generationTime, double* n0);

// An MSMC or MSMC2 *.final.txt: a header naming the columns time_index,
// left_time_boundary, right_time_boundary and lambda (MSMC2) or lambda_00
// (MSMC, and the cross-population files of both, whose lambda_01 and
// lambda_11 are not used), tab or blank separated. Times are scaled by the
// mutation rate mu per generation and site: an epoch starts at
// left_time_boundary / mu generations and has size 1 / (2 mu lambda).
SizeHistory read_msmc(std::istream& in, const std::string& name, double mu, double* n0);

// A plain table, two columns a line: the start of an epoch in generations
// back from the present (in years when generationTime > 0) and its size in
// individuals; blank separated, '#' starts a comment, blank lines are
// skipped, and a first line none of whose fields is a number is a header.
SizeHistory read_sizes_file(std::istream& in, const std::string& name, double generationTime, double* n0);

// Waiting time to the next event from time t when the event rate is
// coalPairs/size(epoch) + other (coalPairs, other >= 0, not both zero), the
// coalescence part changing at epoch boundaries. `exp1` draws a unit
// exponential. Returns the absolute time of the event and sets *epoch to
// the epoch it falls in.
template <typename Exp1>
double next_event_time(const SizeHistory& h, double t, double coalPairs, double other, Exp1&& exp1, size_t* epoch) {
  size_t e = h.epoch_at(t);
  for (;;) {
    double rate = coalPairs / h.size[e] + other;
    double end = h.end_of(e);
    double dt = exp1() / rate;
    if (t + dt < end || e + 1 == h.epochs()) {
      *epoch = e;
      return t + dt;
    }
    t = end;  // memoryless: start afresh in the next epoch
    ++e;
  }
}

}  // namespace qz
