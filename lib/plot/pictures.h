// The two pictures, drawn from inputs already read and checked.
#pragma once

#include <string>
#include <vector>

#include "sample_data.h"
#include "plot_readers.h"

namespace qz {

struct RegionPicture {
  std::string resultsName;  // shown in the title
  RegionResults results;
  SampleData sample;
  std::vector<Hotspot> truth;
  bool hasTruth = false;
  RegionResults compare;
  std::string compareName;
  bool hasCompare = false;
  bool zoom = false;  // show fromKb..toKb only
  double fromKb = 0, toKb = 0;
};
// The SVG text, width x height pixels.
std::string DrawRegion(const RegionPicture& p, int width, int height);

struct ScanPicture {
  std::string name;  // shown in the title (the prefix or the BED's name)
  ScanData data;
  bool zoom = false;  // one chromosome, region.from..region.to
  ScanRegion region;
};
// The chromosomes of a scan in the order the windows table, then the
// bedGraph, then the BED first name them.
std::vector<std::string> ScanChromosomes(const ScanData& data);
// The SVG text: width pixels wide, a header, then one panel of panelHeight
// pixels per chromosome (only region.chrom when zoomed; it must be one of
// ScanChromosomes).
std::string DrawScan(const ScanPicture& p, int width, int panelHeight);

}  // namespace qz
