// The genetic map files of a scan: their row record, names and writers.
// PREFIX.hapmap.txt (chr position COMBINED_rate(cM/Mb) Genetic_Map(cM), HapMap
// and Eagle), PREFIX.shapeit.gmap (pos chr cM, SHAPEIT), PREFIX.plink.map (chr
// id cM bp, PLINK and Beagle) and the companion PREFIX.map.tsv.
//
// Units: r per bp = rho per kb / (4 Ne x 1000); cM/Mb = r per bp x 10^8 = rho
// per kb / (4 Ne) x 10^5 (4 per kb at Ne = 10,000 is 10 cM/Mb); cM between two
// positions = the integral of cM/Mb over Mb.
#pragma once

#include <string>
#include <utility>
#include <vector>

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

// cM/Mb of a rate per kb at Ne.
double CmPerMb(double rhoPerKb, double ne);

// The files from the rows, in cM at Ne.
std::string FormatHapmapMap(const std::vector<MapRow>& rows, const MapNe& ne);
std::string FormatShapeitMap(const std::vector<MapRow>& rows, const MapNe& ne);
std::string FormatPlinkMap(const std::vector<MapRow>& rows, const MapNe& ne);
std::string FormatMapTsv(const std::vector<MapRow>& rows, const MapNe& ne);

std::string HapmapMapPath(const std::string& prefix);
std::string ShapeitMapPath(const std::string& prefix);
std::string PlinkMapPath(const std::string& prefix);
std::string MapTsvPath(const std::string& prefix);

// Which forms are written (the companion always is); --map-format gives them
// as "all" or a comma-separated list of hapmap, shapeit and plink, and
// ParseMapFormats returns false for anything else.
struct MapFormats {
  bool hapmap = true, shapeit = true, plink = true;
};
bool ParseMapFormats(const std::string& text, MapFormats& f);

// The files of the forms asked for and the companion, in that order.
std::vector<std::string> GeneticMapPaths(const std::string& prefix, const MapFormats& f);
// Those files with their texts, in the same order.
std::vector<std::pair<std::string, std::string>> GeneticMapFiles(const std::string& prefix,
                                                                  const std::vector<MapRow>& rows,
                                                                  const MapFormats& f,
                                                                  const MapNe& ne);

}  // namespace qz
