// The report that quenzar-table --simulate writes beside its table: the
// genealogies used at every rate and, per row, the smallest effective number
// of contributing genealogies, whether the row is flagged as resting on too
// few, and the standard error of the row's log-likelihood at every rate.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "two_locus_mc.h"

namespace qz {

void write_mc_report(std::ostream& out, const McTable& t, double minEss, unsigned long long seed);

// Reads back the standard errors (row x rate) of a report for a table of
// `rows` rows and `numRate` rates. Throws ToolError naming the report (the
// record's file) and the row at fault (its place), or "cannot open report
// 'PATH'" with the path its file and token.
std::vector<double> read_mc_report_errors(const std::string& path, size_t rows, size_t numRate);

}  // namespace qz
