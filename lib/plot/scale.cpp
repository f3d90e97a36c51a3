/*
 * Maps data values to pixels and picks the ticks and number texts of an axis. LogDecades yields
 * the whole exponents that a LogScale takes as lo and hi; NiceTicks yields the spacing from which
 * TickLabel works out its decimals. The functions share no state.
 */
#include "scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qz {

double LinearScale::operator()(double v) const {
  // A domain of no width would divide by zero.
  if (d1 == d0) return r0;
  return r0 + (v - d0) / (d1 - d0) * (r1 - r0);
}

double LogScale::operator()(double v) const {
  // Negated so that NaN goes to r0 along with zero and negative values, which have no usable
  // logarithm.
  if (!(v > 0)) return r0;
  double t = (std::log10(v) - lo) / static_cast<double>(hi - lo);
  t = std::clamp(t, 0.0, 1.0);
  return r0 + t * (r1 - r0);
}

void LogDecades(const std::vector<double>& values, int& lo, int& hi) {
  double mn = 0, mx = 0;
  bool any = false;
  for (double v : values) {
    if (!(v > 0) || !std::isfinite(v)) continue;
    if (!any) {
      mn = mx = v;
      any = true;
    }
    mn = std::min(mn, v);
    mx = std::max(mx, v);
  }
  if (!any) {
    lo = -2;
    hi = 2;
    return;
  }
  // A small tolerance keeps a value written as 0.1 (a hair below or above
  // the power of ten once parsed) on its own decade.
  lo = static_cast<int>(std::floor(std::log10(mn) + 1e-9));
  // A largest rate of 6 gives 9 and tops out at 10; one of 8 gives 12 and needs 100.
  hi = static_cast<int>(std::ceil(std::log10(mx * 1.5) - 1e-9));
  lo = std::clamp(lo, -300, 300);
  hi = std::clamp(hi, -300, 300);
  // Widened upwards: a lone rate sits mid-axis with room above it.
  if (hi - lo < 2) hi = lo + 2;
}

std::string DecadeLabel(int exponent) {
  if (exponent >= 0 && exponent <= 4) {
    std::string s = "1";
    s.append(static_cast<size_t>(exponent), '0');
    return s;
  }
  if (exponent < 0 && exponent >= -3) return "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + "1";
  char buf[32];
  std::snprintf(buf, sizeof buf, "1e%+03d", exponent);
  return buf;
}

std::vector<double> NiceTicks(double lo, double hi, int maxTicks, double& step) {
  std::vector<double> ticks;
  step = 1;
  if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi) || maxTicks < 1) return ticks;
  const double raw = (hi - lo) / maxTicks;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  step = mag * 10;
  // From 0 to 23 with 3 ticks, raw is 7.67 and mag 1, so 10 is the first factor that reaches it.
  for (double f : {1.0, 2.0, 5.0, 10.0}) {
    if (mag * f >= raw) {
      step = mag * f;
      break;
    }
  }
  const double first = std::ceil(lo / step - 1e-9) * step;
  for (int k = 0;; ++k) {
    // Multiplying instead of adding up step keeps rounding errors from growing along the axis.
    const double v = first + k * step;
    if (v > hi + step * 1e-9) break;
    ticks.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
  }
  return ticks;
}

std::string GroupedNumber(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v));
  std::string s = buf;
  const size_t dot = s.find('.');
  const size_t intLen = dot == std::string::npos ? s.size() : dot;
  std::string out;
  for (size_t i = 0; i < intLen; ++i) {
    // In 50400 three digits remain from the 4 on, so the comma goes before it.
    if (i > 0 && (intLen - i) % 3 == 0) out += ',';
    out += s[i];
  }
  out += s.substr(intLen);
  // With 3 decimals -0.0004 shows as 0.000, which gets no minus.
  bool zero = true;
  for (char c : out)
    if (c >= '1' && c <= '9') zero = false;
  if (v < 0 && !zero) out = "-" + out;
  return out;
}

std::string TickLabel(double v, double step) {
  int decimals = 0;
  // A step of 0.05 gives 1.3 and so 2 decimals.
  if (step > 0 && step < 1) decimals = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  decimals = std::clamp(decimals, 0, 9);
  return GroupedNumber(v, decimals);
}

PositionUnit UnitForSpan(double spanKb) {
  if (spanKb > 5000) return {"Mb", 0.001};
  return {"kb", 1.0};
}

}  // namespace qz
