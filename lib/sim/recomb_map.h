// Piecewise-constant recombination map over a region [0, length] kb:
// a background population recombination rate per kb, replaced inside each
// hotspot by the hotspot's own rate per kb.
#pragma once

#include <string>
#include <vector>

namespace qz {

struct Hotspot {
  double start;  // kb
  double end;    // kb, > start
  double rate;   // population recombination rate per kb inside
};

class RecombMap {
 public:
  // Checks the hotspots (inside the region, positive width, rate >= 0, no
  // overlaps) and sorts them by start; throws ToolError otherwise, the
  // record's place the hotspot ("hotspot 1.000-2.000") the text begins with.
  RecombMap(double length, double background, std::vector<Hotspot> hotspots);

  double length() const { return length_; }
  double background() const { return background_; }
  const std::vector<Hotspot>& hotspots() const { return hotspots_; }
  // Cumulative population recombination rate from 0 to x kb.
  double genetic(double x) const;
  // Inverse of genetic() for g in [0, total()): the physical position in kb.
  double physical(double g) const;
  double total() const { return cum_.back(); }

 private:
  double length_;
  double background_;
  std::vector<Hotspot> hotspots_;
  std::vector<double> bounds_;  // piece boundaries, 0 ... length
  std::vector<double> rates_;   // rate of piece i = [bounds_[i], bounds_[i+1])
  std::vector<double> cum_;     // genetic(bounds_[i])
};

// Parses "start,end,rate" (kb, kb, per kb); a refused number's record has the
// field ("hotspot end in 'TEXT'") as place and the number as token.
Hotspot parse_hotspot(const std::string& text);
// Reads a map file: one hotspot a line as start, end, rate separated by
// blanks or tabs (the truth-file layout); blank lines and lines starting
// with '#' are skipped. A refused line's record has the file, the line (and
// field: "line 3 end") and the token; a file that cannot be opened gives
// "cannot open map file 'PATH'", the path its file and token.
std::vector<Hotspot> read_hotspot_file(const std::string& path);
// One hotspot a line, "start\tend\trate", positions with 3 decimals.
std::string format_hotspots(const std::vector<Hotspot>& hotspots);

}  // namespace qz
