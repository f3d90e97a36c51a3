// Axis scales and ticks: a linear position axis and a logarithmic rate axis
// with ticks at powers of ten.
#pragma once

#include <string>
#include <vector>

namespace qz {

// Maps [d0, d1] (data units) linearly onto [r0, r1] (pixels).
struct LinearScale {
  double d0 = 0, d1 = 1, r0 = 0, r1 = 1;
  double operator()(double v) const;
};

// Maps [10^lo, 10^hi] logarithmically onto [r0, r1] (pixels); values at or
// below 10^lo (zero included) map to r0, values above 10^hi to r1.
struct LogScale {
  int lo = -2, hi = 2;
  double r0 = 0, r1 = 1;
  double operator()(double v) const;
};

// The decades of a log axis that holds every positive value given: from the
// power of ten at or below the smallest to the first one at least 1.5 times
// above the largest (room for labels over the tallest bar), and at least two
// decades (widened upwards). Non-positive and non-finite values are ignored; with none left
// the axis runs from 0.01 to 100.
void LogDecades(const std::vector<double>& values, int& lo, int& hi);

// "0.001", "0.01", "0.1", "1", "10", "100", "1000", "10000"; outside that
// range "1e-05", "1e+06".
std::string DecadeLabel(int exponent);

// Round tick values (1, 2 or 5 times a power of ten apart) inside [lo, hi],
// at most about maxTicks of them; step receives their spacing.
std::vector<double> NiceTicks(double lo, double hi, int maxTicks, double& step);

// A tick value with as many decimals as the step needs and thousands
// separated by commas ("50,400", "1.25").
std::string TickLabel(double v, double step);

// A number with the given decimals and thousands separated by commas.
std::string GroupedNumber(double v, int decimals);

// The position unit of an axis spanning spanKb kb: "kb" up to 5,000 kb,
// "Mb" above; the factor from kb to that unit.
struct PositionUnit {
  std::string name;
  double perKb;
};
PositionUnit UnitForSpan(double spanKb);

}  // namespace qz
