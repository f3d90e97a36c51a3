#include "searchtool.h"

#include <cmath>

void RateVect(RateSearch& rates) {
  for (int i = 0; i < rates.numTrial; ++i) {
    double e = (1.0 / (rates.numTrial - 1)) * i;
    rates.trialRate[i] = rates.minRate * std::pow(rates.maxRate / rates.minRate, e);
  }
}
