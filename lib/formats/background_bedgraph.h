// The scan's background bedGraph (PREFIX.background.bedGraph): row, writer, reader.
// A track line, then one interval a line with its background rate. The reader
// throws ToolError with the error record: the file, the line (and column) as
// the place, the field refused as the token.
#pragma once

#include <string>
#include <vector>

namespace qz {

// PREFIX.background.bedGraph.
std::string BackgroundPath(const std::string& prefix);

// A row: BED coordinates (bp, 0-based start, half-open end) and the
// background rate per kb over them.
struct ScanBackground {
  std::string chrom;
  long long start = 0, end = 0;
  double rate = 0;
};

// The track line, then the rows in the order given.
std::string FormatBackgroundBedGraph(const std::vector<ScanBackground>& rows);

// Four tab-separated fields a line; blank, '#', track and browser lines are
// skipped.
std::vector<ScanBackground> ReadBackgroundBedGraph(const std::string& path);

}  // namespace qz
