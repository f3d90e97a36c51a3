// The chromosome scan as a whole: reading, windows, analysis in parallel and
// the outputs.
#pragma once

#include "scan_options.h"

namespace qz {

// Runs the scan; returns the exit status (0 success, 1 after one line on
// standard error naming the file and what is wrong, with no output left).
int RunScan(const ScanOptions& opt);

}  // namespace qz
