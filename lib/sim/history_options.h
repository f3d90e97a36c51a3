// The size-history options of every program that takes one (quenzar-sim,
// quenzar-table, quenzar-scan), read in one place so that each form means
// the same everywhere:
//   --sizes START:SIZE,...   relative sizes, starts in 2N0 generations
//   --smcpp-csv FILE         the CSV of smc++ plot -c [--smcpp-label NAME]
//   --msmc FILE --mu MU      an MSMC or MSMC2 *.final.txt
//   --sizes-file FILE        a table 'generations size'
//   --generation-time G      the file's times are years (smc++ CSV, table)
//   --mu MU                  mutation rate per site and generation; with a
//                            file, theta per site is 4 N0 MU
#pragma once

#include <string>
#include <vector>

#include "cli_util.h"
#include "size_history.h"

namespace qz {

// The values of the options, as given.
struct HistoryArgs {
  std::string sizes, smcppCsv, smcppLabel, msmc, sizesFile;
  double mu = 0, generationTime = 0;  // 0: not given
};

// What is known of a history's absolute scale.
struct HistoryScale {
  std::string form;           // the option that gave the history; "" for none
  double n0 = 0;              // present size in individuals (a file); 0: unknown
  double mu = 0;              // --mu, per site and generation; 0: not given
  double generationTime = 0;  // --generation-time, years; 0: not given
  std::string curve;          // --smcpp-label
  // 4 N0 mu, the mutation rate per site in the units of the tables and the
  // simulator (per site; 0 when N0 or mu is unknown).
  double theta_per_site() const { return n0 > 0 && mu > 0 ? 4 * n0 * mu : 0; }
};

struct GivenHistory {
  SizeHistory history;  // constant when none is given
  HistoryScale scale;
};

// The entries of a program's option table that fill args, with their help
// (kind "history" in a listing).
std::vector<ToolOption> history_tool_options(HistoryArgs& args);

// The history of the options: at most one form, the files read and turned
// into relative sizes and times. Throws ToolError naming the option, or the
// file and line; the record's place is the option (or the file's line), its
// file the history file.
GivenHistory resolve_history(const HistoryArgs& args);

// theta under the history, in a program's unit (unitSites sites: 1 for per
// site, 1000 for per kb; `option` names it in messages): the given theta
// when 4 N0 mu is not known; 4 N0 mu when theta was not given; otherwise
// the given theta, refused when it differs from 4 N0 mu by more than 1 %
// (the record's place `option`, its token the theta given).
double theta_under_history(const GivenHistory& g, bool thetaGiven, double theta, double unitSites,
                           const std::string& option);

// Whether two values of theta agree: within 1 %, or within `rounding`.
bool theta_agrees(double a, double b, double rounding = 0);

// One line on the history, for summaries and output headers: the relative
// epochs and their units, and, when a file gave them, N0 and 4 N0 mu. A
// constant history reads the same whether given or not.
std::string describe_history(const GivenHistory& g);

}  // namespace qz
