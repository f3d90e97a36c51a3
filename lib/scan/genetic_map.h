// The genetic map of a scan: the rule that gives every interval its rate.
// The analysis of each chromosome becomes a piecewise-constant map of
// population recombination rates, given at every SNP the map is made of, in
// the forms that phasing and imputation tools read (genetic_map_files, with
// the units).
//
// The rate along a chromosome, rho = 4 Ne r per kb:
// - over each analysed window's core, the window's background rate;
// - over each hotspot's span, from the grid point where it starts to the one
//   where it ends, the hotspot's rate, also where the span reaches into a
//   neighbouring window's core (a hotspot is reported by one window, the one
//   whose core holds its midpoint, and its rate replaces the neighbour's
//   background there); where two hotspots overlap, the one with the larger
//   gain;
// - over what no window analysed, the mean of the backgrounds of the nearest
//   analysed cores on each side (one side at the ends of a chromosome),
//   flagged: a stretch between two windows that neither spans (a stretch
//   without SNPs longer than --max-gap, a masked region, the stretch between
//   two regions of the chromosome: from the last SNP before it to the first
//   after it) and the core of a window whose analysis failed.
// The map starts at 0 cM at the chromosome's first map SNP and ends at its
// last; before the first and after the last it gives nothing (the tools
// extrapolate). The map SNPs are the SNPs each window's analysis selected in
// its core, and every SNP of a failed window's core.
#pragma once

#include <string>
#include <vector>

#include "genetic_map_files.h"
#include "scan_output.h"

namespace qz {

// The map of every chromosome of a scan's output, in the order the
// chromosomes first come, each over all of its windows (regions of one
// chromosome make one map, bridged between them). Chromosomes without an
// analysed window are left out.
std::vector<MapRow> BuildGeneticMap(const ScanOutput& out);

// Whether the files of the forms asked for and the companion
// (GeneticMapPaths) can be replaced: none is a folder or a read-only file.
// error names the file.
bool CheckGeneticMapOutputs(const std::string& prefix, const MapFormats& f, Error& error);
// Writes those files from the map of out, each replaced as a whole; error
// names the file.
bool WriteGeneticMap(const std::string& prefix, const ScanOutput& out, const MapFormats& f,
                     const MapNe& ne, Error& error);

}  // namespace qz
