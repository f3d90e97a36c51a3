// The region picture: one panel of rate against position.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "figure.h"
#include "pictures.h"
#include "text_lines.h"

namespace qz {

namespace {

// A number with 3 decimals (the results file's), shortened where the
// trailing zeros carry nothing ("0.015", "150"); grouped puts commas
// between thousands.
std::string Short(double v, bool grouped = false) {
  // 150.000 loses its zeros and then the point, where the loop stops, so the zero of 150 itself
  // survives. Values that round to nothing at 3 decimals come out as 0.
  std::string s = grouped ? GroupedNumber(v, 3) : FixedText(v, 3);
  while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) {
    const bool dot = s.back() == '.';
    s.pop_back();
    if (dot) break;
  }
  return s;
}

std::string Rate(double v) { return Short(v); }

// An outlined bar keeps labels off its three drawn edges, not its inside.
void AddOutlineObstacles(std::vector<Box>& obstacles, double x0, double x1, double top,
                         double bottom) {
  // Each edge becomes a box 2 pixels thick, centred on the drawn line. The bottom edge is left out
  // because it lies on the frame.
  obstacles.push_back({x0 - 1, top - 1, x1 + 1, top + 1});
  obstacles.push_back({x0 - 1, top, x0 + 1, bottom});
  obstacles.push_back({x1 - 1, top, x1 + 1, bottom});
}

std::string SampleText(const SampleData& s) {
  if (s.genotypes) return std::to_string(s.numSeq) + " diploid genotypes";
  return std::to_string(s.numSeq) + " haplotypes";
}

}  // namespace

std::string DrawRegion(const RegionPicture& p, int width, int height) {
  const RegionResults& res = p.results;
  const std::vector<double>& kept = p.sample.keptKb;

  // Domain: everything the files place, or the zoom.
  double d0 = res.firstKb, d1 = res.lastKb;
  // The domain only grows here: it starts at the span of the results and takes in whatever lies
  // outside it, such as a true hotspot beyond the last position.
  auto widen = [&](double a, double b) {
    d0 = std::min(d0, a);
    d1 = std::max(d1, b);
  };
  // Taking front and back as the extremes needs the kept positions in ascending order.
  if (!kept.empty()) widen(kept.front(), kept.back());
  for (const RegionHotspot& h : res.hotspots) widen(h.startKb, h.endKb);
  if (p.hasTruth)
    for (const Hotspot& h : p.truth) widen(h.start, h.end);
  if (p.hasCompare) {
    widen(p.compare.firstKb, p.compare.lastKb);
    for (const RegionHotspot& h : p.compare.hotspots) widen(h.startKb, h.endKb);
  }
  // The zoom replaces the domain rather than cutting it, so it may reach past the data.
  if (p.zoom) {
    d0 = p.fromKb;
    d1 = p.toKb;
  }

  // Legend first: its rows fix where the frame starts.
  std::vector<LegendItem> legend;
  legend.push_back({LegendItem::kFill, "Hotspot (label: likelihood gain)", palette::kHotEdge,
                    palette::kHotFill, ""});
  legend.push_back({LegendItem::kLine, "Background rate", palette::kBackground, "", ""});
  if (p.hasTruth)
    legend.push_back({LegendItem::kOutline, "True hotspot", palette::kTruth, "", "5,3"});
  if (p.hasCompare) {
    legend.push_back({LegendItem::kHatch, "Hotspot of " + p.compareName, palette::kCompare,
                      kCompareHatch, ""});
    legend.push_back({LegendItem::kLine, "Background of " + p.compareName, palette::kCompare, "",
                      "7,4"});
  }

  Frame frame;
  frame.left = 76;
  frame.right = width - 24;
  const std::string maf = Rate(p.sample.maf);
  size_t inView = 0;
  for (double x : kept)
    if (x >= d0 && x <= d1) ++inView;
  // More than one SNP per 4 pixels on average switches to the density strip. With a width of 900
  // the frame is 800 wide, so 200 SNPs still get ticks and 201 do not. It is settled here because
  // the legend names the form used.
  const bool density = static_cast<double>(inView) > (frame.right - frame.left) / 4;
  legend.push_back({density ? LegendItem::kDensity : LegendItem::kRugTick,
                    std::string(density ? "SNP density" : "SNP") + " (MAF > " + maf + ", kept)",
                    palette::kRug, palette::kRug, ""});
  // Only left and right are set so far; top needs the row count, and bottom leaves 68 pixels for
  // the rug and the axis texts.
  const int rows = LegendRows(legend, frame.left, frame.right);
  frame.top = 34 + rows * kLegendRow + 10;
  frame.bottom = height - 68;

  SvgDoc doc(width, height);
  DefinePatterns(doc);

  // \xC2\xB7 is a middle dot in UTF-8. The counts describe the whole sample and result, also under
  // a zoom.
  std::string title = p.resultsName + " \xC2\xB7 " + SampleText(p.sample) + ", " +
                      std::to_string(p.sample.numSnp) + " SNPs (" + std::to_string(kept.size()) +
                      " kept at MAF > " + maf + ") \xC2\xB7 background " + Rate(res.background) +
                      " per kb \xC2\xB7 " + std::to_string(res.hotspots.size()) +
                      (res.hotspots.size() == 1 ? " hotspot" : " hotspots");
  if (p.zoom) title += " \xC2\xB7 showing " + Short(d0, true) + "-" + Short(d1, true) + " kb";
  doc.Text(14, 22, FitText(title, width - 28, 14), 14, "start",
           "font-weight=\"bold\" fill=\"#000000\"");
  DrawLegend(doc, legend, frame.left, frame.right, 32);

  // Rates outside a zoom go in as well, so the rate axis stays the same from one zoom to another.
  // A true rate of 0 is passed too; LogDecades ignores it and its bar gets no height.
  std::vector<double> rates = {res.background};
  for (const RegionHotspot& h : res.hotspots) rates.push_back(h.rate);
  if (p.hasTruth)
    for (const Hotspot& h : p.truth) rates.push_back(h.rate);
  if (p.hasCompare) {
    rates.push_back(p.compare.background);
    for (const RegionHotspot& h : p.compare.hotspots) rates.push_back(h.rate);
  }
  LogScale y;
  LogDecades(rates, y.lo, y.hi);
  // Pixel rows grow downwards, so the low decade maps to the bottom. The high one stops a label
  // lane short of the top, which leaves room above the tallest bar.
  y.r0 = frame.bottom;
  y.r1 = frame.top + LabelLane(1);
  const XAxis x = MakeXAxis(d0, d1, 1.0, frame);

  DrawXGrid(doc, x, frame);
  DrawLogYAxis(doc, y, frame, 20, "Recombination rate (4Ner per kb)");

  // Both lists fill up while the shapes are drawn and are used at the end, when the labels can
  // avoid everything. SVG paints in document order, so the order of the blocks below decides what
  // covers what.
  std::vector<Box> obstacles;
  std::vector<ValueLabel> labels;
  for (const RegionHotspot& h : res.hotspots) {
    double x0, x1;
    if (!BarSpan(x, frame, h.startKb, h.endKb, x0, x1)) continue;
    const double top = y(h.rate);
    doc.Rect(x0, top, x1 - x0, frame.bottom - top,
             std::string("fill=\"") + palette::kHotFill + "\" stroke=\"" + palette::kHotEdge +
                 "\" stroke-width=\"1\"",
             "Hotspot " + std::to_string(h.index) + ": " + Rate(h.startKb) + "-" +
                 Rate(h.endKb) + " kb, rate " + Rate(h.rate) + " per kb, gain " + FixedText(h.gain, 3));
    obstacles.push_back({x0, top, x1, frame.bottom});
    ValueLabel l;
    l.lines = {FixedText(h.gain, 1)};
    l.barLeft = x0;
    l.barRight = x1;
    l.barTop = top;
    l.priority = h.gain;
    labels.push_back(l);
  }
  // Compared hotspots, hatched over the others: where they coincide the
  // orange shows between the hatch lines.
  if (p.hasCompare) {
    for (const RegionHotspot& h : p.compare.hotspots) {
      double x0, x1;
      if (!BarSpan(x, frame, h.startKb, h.endKb, x0, x1)) continue;
      const double top = y(h.rate);
      doc.Rect(x0, top, x1 - x0, frame.bottom - top,
               std::string("fill=\"") + kCompareHatch + "\" stroke=\"" + palette::kCompare +
                   "\" stroke-width=\"1.5\"",
               p.compareName + " hotspot " + std::to_string(h.index) + ": " + Rate(h.startKb) +
                   "-" + Rate(h.endKb) + " kb, rate " + Rate(h.rate) + " per kb, gain " +
                   FixedText(h.gain, 3));
      // Compared hotspots get no value label; their gain is in the tooltip alone.
      AddOutlineObstacles(obstacles, x0, x1, top, frame.bottom);
    }
  }
  if (p.hasTruth) {
    for (const Hotspot& h : p.truth) {
      double x0, x1;
      if (!BarSpan(x, frame, h.start, h.end, x0, x1)) continue;
      const double top = y(h.rate);
      doc.Rect(x0, top, x1 - x0, frame.bottom - top,
               std::string("fill=\"none\" stroke=\"") + palette::kTruth +
                   "\" stroke-width=\"1.5\" stroke-dasharray=\"5,3\"",
               "True hotspot: " + Rate(h.start) + "-" + Rate(h.end) + " kb, rate " +
                   Rate(h.rate) + " per kb");
      AddOutlineObstacles(obstacles, x0, x1, top, frame.bottom);
    }
  }
  auto backgroundLine = [&](const RegionResults& r, const char* colour, const char* dash) {
    // The line covers just the stretch the results span, cut to the view; when the two do not
    // meet, b falls below a and nothing is drawn.
    const double a = std::max(r.firstKb, d0), b = std::min(r.lastKb, d1);
    if (b < a) return;
    const double py = y(r.background);
    doc.Line(x.px(a), py, x.px(b), py,
             std::string("stroke=\"") + colour + "\" stroke-width=\"2.5\"" +
                 (dash[0] ? std::string(" stroke-dasharray=\"") + dash + "\"" : ""));
    obstacles.push_back({x.px(a), py - 1.5, x.px(b), py + 1.5});
  };
  if (p.hasCompare) backgroundLine(p.compare, palette::kCompare, "7,4");
  // Drawn after the compared line, so that it stays on top where both rates agree.
  backgroundLine(res, palette::kBackground, "");
  DrawFrame(doc, frame);

  // The rug of kept SNPs below the frame: one tick a SNP, or a density strip
  // of 2-pixel bins when ticks would merge.
  const double rugTop = frame.bottom + 4, rugBottom = frame.bottom + 14;
  doc.Text(frame.left - 5, rugBottom - 1, "SNPs", 10, "end", "fill=\"#444444\"");
  if (density) {
    const double binPx = 2;
    const size_t bins = static_cast<size_t>(std::ceil(frame.width() / binPx));
    std::vector<int> count(bins, 0);
    for (double v : kept) {
      if (v < d0 || v > d1) continue;
      // A SNP on the right edge would fall one past the end: a frame 800 wide has 400 bins, and
      // pixel 800 gives index 400, which is clamped to 399.
      size_t b = static_cast<size_t>((x.px(v) - frame.left) / binPx);
      count[std::min(b, bins - 1)]++;
    }
    const int most = *std::max_element(count.begin(), count.end());
    for (size_t b = 0; b < bins; ++b) {
      if (count[b] == 0) continue;
      // The fullest bin is opaque and the others stay above 0.15, so a single SNP remains visible:
      // 1 against a most of 4 gives 0.3625. The division holds because density needs SNPs in view,
      // so most is at least 1.
      const double a = 0.15 + 0.85 * count[b] / static_cast<double>(most);
      doc.Rect(frame.left + b * binPx, rugTop, binPx, rugBottom - rugTop,
               std::string("fill=\"") + palette::kRug + "\" fill-opacity=\"" + SvgNum(a) +
                   "\" stroke=\"none\"");
    }
  } else {
    for (double v : kept) {
      if (v < d0 || v > d1) continue;
      doc.Line(x.px(v), rugTop, x.px(v), rugBottom,
               std::string("stroke=\"") + palette::kRug + "\" stroke-width=\"1\"");
    }
  }
  DrawXLabels(doc, x, frame, rugBottom + 4, "Position (" + x.unit + ")");

  const Box bounds{frame.left + 2, frame.top + 2, frame.right - 2, frame.bottom - 2};
  // Comes after all the shapes, since obstacles must be complete; the bounds keep 2 pixels off the
  // frame.
  DrawValueLabels(doc, labels, bounds, obstacles);
  return doc.Finish();
}

}  // namespace qz
