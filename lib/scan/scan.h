// The chromosome scan as a whole: reading, windows, analysis in parallel and
// the outputs.
#pragma once

#include "fail.h"
#include "scan_options.h"

namespace qz {

// Runs the scan; true on success, otherwise false with error set (naming the
// file and what is wrong), with no output left.
bool RunScan(const ScanOptions& opt, Error& error);

}  // namespace qz
