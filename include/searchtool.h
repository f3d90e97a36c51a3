// The grid of trial rates over which every one-dimensional fit searches.
#ifndef QUENZAR_SEARCHTOOL_H
#define QUENZAR_SEARCHTOOL_H

#include "records.h"

// trialRate[i] = minRate * (maxRate / minRate)^(i / (numTrial - 1)); the
// array must hold numTrial entries.
void RateVect(RateSearch& rates);

#endif
