// The genetic map of a scan: the analysis of each chromosome as a
// piecewise-constant map of population recombination rates, given at every
// SNP the map is made of, in the forms that phasing and imputation tools read.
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
//
// Units: r per bp = rho per kb / (4 Ne x 1000); cM/Mb = r per bp x 10^8 =
// rho per kb / (4 Ne) x 10^5 (4 per kb at Ne = 10,000 is 10 cM/Mb); cM
// between two positions = the integral of cM/Mb over Mb.
#pragma once

#include <string>
#include <vector>

#include "scan_output.h"

namespace qz {

// One map position: the rate over the interval from it to the next map
// position of its chromosome (0 at the last), and the cumulative map.
struct MapRow {
  std::string chrom;
  long long pos = 0;        // bp, 1-based (the VCF's POS)
  double rhoPerKb = 0;      // mean population rate over [pos, next pos)
  double cumRho = 0;        // the rate integrated (rho per kb x kb) from the
                            // chromosome's first map SNP: cM = cumRho / (4 Ne) x 100
  bool last = false;        // the chromosome's last map position
  std::string source;       // what the interval's rate is made of
  std::string flags;        // "." or comma-separated flags
};

// The Ne that turns rho into cM, and where it comes from (for the
// companion's header: "default", "--map-ne", ...).
struct MapNe {
  double ne = 10000;
  std::string from = "default";
};

// The map of every chromosome of a scan's output, in the order the
// chromosomes first come, each over all of its windows (regions of one
// chromosome make one map, bridged between them). Chromosomes without an
// analysed window are left out.
std::vector<MapRow> BuildGeneticMap(const ScanOutput& out);

// cM/Mb of a rate per kb at Ne.
double CmPerMb(double rhoPerKb, double ne);

// The map's files from its rows, in cM at Ne.
std::string FormatHapmapMap(const std::vector<MapRow>& rows, const MapNe& ne);
std::string FormatShapeitMap(const std::vector<MapRow>& rows, const MapNe& ne);
std::string FormatPlinkMap(const std::vector<MapRow>& rows, const MapNe& ne);
std::string FormatMapTsv(const std::vector<MapRow>& rows, const MapNe& ne);

// The files' names: PREFIX.hapmap.txt (chr position COMBINED_rate(cM/Mb)
// Genetic_Map(cM), HapMap and Eagle), PREFIX.shapeit.gmap (pos chr cM,
// SHAPEIT), PREFIX.plink.map (chr id cM bp, PLINK and Beagle) and the
// companion PREFIX.map.tsv.
std::string HapmapMapPath(const std::string& prefix);
std::string ShapeitMapPath(const std::string& prefix);
std::string PlinkMapPath(const std::string& prefix);
std::string MapTsvPath(const std::string& prefix);

// Which forms --map-format asks for: "all" or a comma-separated list of
// hapmap, shapeit and plink. false for anything else.
struct MapFormats {
  bool hapmap = true, shapeit = true, plink = true;
};
bool ParseMapFormats(const std::string& text, MapFormats& f);

// The files of the forms asked for and the companion (always), each replaced
// as a whole; error names the file.
std::vector<std::string> GeneticMapPaths(const std::string& prefix, const MapFormats& f);
// Whether those files can be replaced: none is a folder or a read-only file.
bool CheckGeneticMapOutputs(const std::string& prefix, const MapFormats& f, std::string& error);
bool WriteGeneticMap(const std::string& prefix, const ScanOutput& out, const MapFormats& f,
                     const MapNe& ne, std::string& error);

}  // namespace qz
