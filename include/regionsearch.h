// The analysis's set-up and read-out of a search over its internal records:
// the settings records filled from a run's options, and a region's result
// collected from the final state of a search. Used by the region's analysis
// and Quenzar's pipeline, not by the front ends (they call region.h).
#ifndef QUENZAR_REGIONSEARCH_H
#define QUENZAR_REGIONSEARCH_H

#include "mixliktool.h"
#include "records.h"
#include "region.h"

// Fills the settings records from the options: the fixed search settings,
// the window weights and edge factors, the trial-rate grid and the
// replicate settings.
void IniSettings(const RunOptions& run, OptSr& opt, RateSearch& rates, WinWeight& win,
                 BootPara& boot);

// Fills the search part of res from the final state of a search: the grid,
// the rates, the accepted hotspots (positions as the results file gives
// them), the background and the first iteration's choice.
void CollectResult(const HotReg& hot, const GridRate& grid, const Loci& loci,
                   const RateSearch& rates, const WinWeight& win, const SearchOutcome& outcome,
                   RegionResult& res);

#endif
