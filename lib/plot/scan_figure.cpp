// The scan picture: a header, then one panel per chromosome with the rate
// map above and the gain track below.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "figure.h"
#include "pictures.h"
#include "text_lines.h"

namespace qz {

namespace {

// Flags are compared as whole items of a comma-separated list: in a,rate_at_max the second item
// matches, while rate_at_maximum would not. An empty list is one empty item and matches no named
// flag.
bool HasFlag(const std::string& flags, const std::string& flag) {
  size_t from = 0;
  while (from <= flags.size()) {
    const size_t comma = flags.find(',', from);
    const std::string tok =
        flags.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (tok == flag) return true;
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return false;
}

// 1-based inclusive range text of BED coordinates: "chr1:1,001-2,000".
std::string Span(const std::string& chrom, long long start, long long end) {
  // Only the start shifts: a BED end is exclusive and so already equals the last 1-based position.
  return chrom + ":" + GroupedNumber(static_cast<double>(start + 1), 0) + "-" +
         GroupedNumber(static_cast<double>(end), 0);
}

// The extent of a window in BED coordinates: its core, else the SNPs it
// analyses; false when the table gives neither.
bool WindowSpan(const ScanWindow& w, long long& start, long long& end) {
  // Negative positions mean not given. The table counts from 1 inclusively, so a core from 1001 to
  // 2000 becomes 1000 to 2000.
  if (w.coreFrom >= 0 && w.coreTo >= 0) {
    start = w.coreFrom - 1;
    end = w.coreTo;
    return true;
  }
  if (w.firstBp >= 0 && w.lastBp >= 0) {
    start = w.firstBp - 1;
    end = w.lastBp;
    return true;
  }
  return false;
}

// Where a window's background and SNPs apply: its core cut to the SNPs it
// analyses (BED coordinates), as the bedGraph gives them.
bool AnalysedSpan(const ScanWindow& w, long long& start, long long& end) {
  if (!WindowSpan(w, start, end)) return false;
  if (w.firstBp >= 0 && w.lastBp >= 0) {
    // A core of 1 to 100000 whose SNPs run from 5001 to 90000 is cut to 5000 to 90000. Without SNP
    // positions the core stands uncut.
    start = std::max(start, w.firstBp - 1);
    end = std::min(end, w.lastBp);
  }
  return end > start;
}

// SNPs analysed per kb of the span from a window's first to its last SNP;
// 0 when the table does not say.
double SnpDensity(const ScanWindow& w) {
  if (!w.ok || w.selected < 0 || w.firstBp < 0 || w.lastBp < 0) return 0;
  // 50 SNPs from 1001 to 11000 cover 10000 bp, or 10 kb, which gives 5 per kb. The + 1 counts both
  // end positions and keeps a window with a single SNP from dividing by zero.
  return static_cast<double>(w.selected) / (static_cast<double>(w.lastBp - w.firstBp + 1) / 1000.0);
}

// What one panel draws. The pointers lead into the vectors of ScanData, so that data must stay
// unchanged while the chromosomes are in use.
struct Chromosome {
  std::string name;
  std::vector<const ScanWindow*> windows;
  std::vector<const ScanBackground*> background;
  std::vector<const ScanHotspot*> hotspots;
};

// Height of the gain track in pixels; it is fixed, so a taller panel gives all its extra room to
// the rate map.
const double kGainTrack = 54;

}  // namespace

// The set answers whether a name was seen and the vector keeps the order of first appearance,
// windows before background before hotspots. A chromosome that occurs only among the hotspots
// still gets its place.
std::vector<std::string> ScanChromosomes(const ScanData& data) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  auto add = [&](const std::string& c) {
    if (seen.insert(c).second) names.push_back(c);
  };
  for (const ScanWindow& w : data.windows) add(w.chrom);
  for (const ScanBackground& b : data.background) add(b.chrom);
  for (const ScanHotspot& h : data.hotspots) add(h.chrom);
  return names;
}

std::string DrawScan(const ScanPicture& p, int width, int panelHeight) {
  const ScanData& d = p.data;
  std::vector<Chromosome> chroms;
  for (const std::string& name : ScanChromosomes(d)) {
    // A zoom leaves at most one chromosome; a name the files do not hold leaves none, and the
    // picture then carries a message instead of panels.
    if (p.zoom && name != p.region.chrom) continue;
    Chromosome c;
    c.name = name;
    for (const ScanWindow& w : d.windows)
      if (w.chrom == name) c.windows.push_back(&w);
    for (const ScanBackground& b : d.background)
      if (b.chrom == name) c.background.push_back(&b);
    for (const ScanHotspot& h : d.hotspots)
      if (h.chrom == name) c.hotspots.push_back(&h);
    // The step line compares each stretch with the end of the one before it, so they must come in
    // order of position; equal starts keep the order of the data.
    std::stable_sort(c.background.begin(), c.background.end(),
                     [](const ScanBackground* a, const ScanBackground* b) { return a->start < b->start; });
    chroms.push_back(std::move(c));
  }

  // Scales shared by every panel, so heights compare across chromosomes.
  std::vector<double> rates;
  double maxGain = 0;
  size_t failed = 0, hotspots = 0;
  // These gather what the panels will show, so that the legend lists an optional mark only when
  // some panel may need it.
  bool rateAtMax = false, rateAtMin = false, backgroundAtMin = false, thresholds = false;
  double maxDensity = 0;
  // Sorted sets, so begin and rbegin give the smallest and largest count for the title; failed
  // windows are left out.
  std::set<long long> samples, haplotypes;
  std::set<std::string> modes;
  for (const Chromosome& c : chroms) {
    // A zoom drops other chromosomes but not rates outside the range, so the scale holds for the
    // whole chromosome.
    for (const ScanBackground* b : c.background) rates.push_back(b->rate);
    for (const ScanHotspot* h : c.hotspots) {
      rates.push_back(h->rate);
      maxGain = std::max(maxGain, h->gain);
      rateAtMax = rateAtMax || HasFlag(h->flag, "rate_at_max");
      rateAtMin = rateAtMin || HasFlag(h->flag, "rate_at_min");
      ++hotspots;
    }
    for (const ScanWindow* w : c.windows) {
      if (!w->ok) ++failed;
      if (w->ok && w->samples >= 0) samples.insert(w->samples);
      if (w->ok && w->haplotypes >= 0) haplotypes.insert(w->haplotypes);
      if (w->ok && !w->mode.empty()) modes.insert(w->mode);
      if (w->ok && w->backgroundFlag == "at_min") backgroundAtMin = true;
      if (w->ok && w->hasThreshold) {
        thresholds = true;
        // The threshold line shares the gain axis and LinearScale does not clamp, so the axis has
        // to reach it.
        maxGain = std::max(maxGain, w->threshold);
      }
      maxDensity = std::max(maxDensity, SnpDensity(*w));
    }
  }
  int lo, hi;
  LogDecades(rates, lo, hi);
  double gainStep = 1;
  // A range of at least 1 keeps the ticks defined when there is no gain to show. For a largest
  // gain of 23 the step is 10 and the ticks are 0, 10 and 20.
  const std::vector<double> gainTicks = NiceTicks(0, std::max(maxGain, 1.0), 3, gainStep);
  // The track ends on a whole step at or above the data, 30 for a gain of 23, so a bar cannot pass
  // its top.
  const double gainTop = std::max(gainStep, std::ceil(std::max(maxGain, 1.0) / gainStep) * gainStep);

  std::vector<LegendItem> legend;
  legend.push_back({LegendItem::kFill,
                    std::string("Hotspot (label: gain") + (d.hasPValues ? ", p-value)" : ")"),
                    palette::kHotEdge, palette::kHotFill, ""});
  legend.push_back({LegendItem::kLine, "Background rate (per window)", palette::kBackground, "", ""});
  legend.push_back({LegendItem::kFill, "Likelihood gain (lower track)", palette::kGain, palette::kGain, ""});
  legend.push_back({LegendItem::kSeam, "Window seam", palette::kSeam, "", "3,3"});
  if (failed > 0)
    legend.push_back({LegendItem::kShade, "Failed window (its tooltip says why)", "#B0B0B0",
                      kFailedHatch, ""});
  if (maxDensity > 0)
    legend.push_back({LegendItem::kDensity, "SNP density (SNPs analysed per kb, per window)",
                      palette::kRug, palette::kRug, ""});
  if (thresholds)
    legend.push_back({LegendItem::kLine,
                      d.calibratedThreshold ? "Calibrated gain threshold (per window)"
                                            : "Gain threshold (per window)",
                      palette::kTruth, "", "5,3"});
  if (rateAtMax)
    legend.push_back({LegendItem::kMarker,
                      "Rate at the largest trial rate: a lower bound (open bar)", "",
                      palette::kTruth, ""});
  if (rateAtMin)
    legend.push_back({LegendItem::kMarkerDown,
                      "Rate at the smallest trial rate: an upper bound (open bar)", "",
                      "#666666", ""});
  if (backgroundAtMin)
    legend.push_back({LegendItem::kMarkerDown,
                      "Background at the smallest trial rate: an upper bound (dashed)", "",
                      palette::kBackground, ""});

  const double left = 76, right = width - 24;
  const int rows = LegendRows(legend, left, right);
  const double headerH = 34 + rows * kLegendRow + 6;
  // With no chromosome to draw, the height of one panel is kept for the message.
  const double height = headerH + panelHeight * static_cast<double>(std::max<size_t>(chroms.size(), 1));
  SvgDoc doc(width, height);
  DefinePatterns(doc);

  size_t windows = 0;
  for (const Chromosome& c : chroms) windows += c.windows.size();
  std::string title = p.name + " \xC2\xB7 " + std::to_string(chroms.size()) +
                      (chroms.size() == 1 ? " chromosome, " : " chromosomes, ") +
                      std::to_string(windows) + (windows == 1 ? " window" : " windows") +
                      (failed ? " (" + std::to_string(failed) + " failed)" : "") + ", " +
                      std::to_string(hotspots) + (hotspots == 1 ? " hotspot" : " hotspots");
  if (!samples.empty()) {
    // Windows may differ in their counts, so 100 and 120 read as 100-120; the mode is added only
    // when the windows that name one agree.
    title += " \xC2\xB7 " + std::to_string(*samples.begin());
    if (samples.size() > 1) title += "-" + std::to_string(*samples.rbegin());
    title += " samples";
    if (!haplotypes.empty()) {
      title += ", " + std::to_string(*haplotypes.begin());
      if (haplotypes.size() > 1) title += "-" + std::to_string(*haplotypes.rbegin());
      title += " haplotypes";
    }
    if (modes.size() == 1) title += " (" + *modes.begin() + ")";
  }
  doc.Text(14, 22, FitText(title, width - 28, 14), 14, "start",
           "font-weight=\"bold\" fill=\"#000000\"");
  DrawLegend(doc, legend, left, right, 32);
  if (chroms.empty())
    doc.Text(width / 2.0, headerH + 40, "The scan's files hold no window, background or hotspot.",
             13, "middle", "fill=\"#444444\"");

  for (size_t ci = 0; ci < chroms.size(); ++ci) {
    const Chromosome& c = chroms[ci];
    const double y0 = headerH + panelHeight * static_cast<double>(ci);
    Frame rate;
    rate.left = left;
    rate.right = right;
    rate.top = y0 + 26;
    // Measured from the panel's bottom upwards. With a panel height of 300 and a density strip,
    // the gain track runs from 182 to 236 and the rate map from 26 to 174, relative to y0. The
    // strip costs 14 pixels, the same amount by which it pushes the labels down.
    const double gainBottom = y0 + panelHeight - (maxDensity > 0 ? 64 : 50);
    Frame gain = rate;
    gain.bottom = gainBottom;
    gain.top = gainBottom - kGainTrack;
    rate.bottom = gain.top - 8;

    // Domain: the SNPs the windows analyse (a core reaches the chromosome's
    // ends, which would squeeze a region scan into a sliver of the panel),
    // a window's core only when the table lacks its SNPs, the background
    // only when there is no window; hotspots always.
    double d0 = 0, d1 = 0;
    bool any = false;
    // The first call sets both ends, so the initial zeros do not enter the domain.
    auto widen = [&](double a, double b) {
      if (!any) {
        d0 = a;
        d1 = b;
        any = true;
      }
      d0 = std::min(d0, a);
      d1 = std::max(d1, b);
    };
    for (const ScanWindow* w : c.windows) {
      long long s, e;
      if (w->firstBp >= 0 && w->lastBp >= 0) widen(w->firstBp - 1, w->lastBp);
      else if (WindowSpan(*w, s, e)) widen(s, e);
    }
    if (!any)
      for (const ScanBackground* b : c.background) widen(b->start, b->end);
    for (const ScanHotspot* h : c.hotspots) widen(h->start, h->end);
    if (p.zoom) {
      // FROM is 1-based and the axis uses BED coordinates, hence the minus 1. With an open end d1
      // stays where the data ends, and if that is not past FROM, a stretch of 1000 bp is shown.
      d0 = p.region.from - 1;
      if (p.region.to >= 0) d1 = p.region.to;
      else if (d1 <= d0) d1 = d0 + 1000;
    }
    const XAxis x = MakeXAxis(d0, d1, 1000.0, rate);
    // lo and hi are the shared decades, while the pixel ends belong to this panel. With p-values
    // the labels have two lines and need a deeper lane on top.
    LogScale y{lo, hi, rate.bottom, rate.top + LabelLane(d.hasPValues ? 2 : 1)};
    LinearScale gy{0, gainTop, gain.bottom, gain.top};

    // Panel title.
    double bmin = 0, bmax = 0;
    for (size_t k = 0; k < c.background.size(); ++k) {
      const double v = c.background[k]->rate;
      bmin = k == 0 ? v : std::min(bmin, v);
      bmax = k == 0 ? v : std::max(bmax, v);
    }
    size_t chromFailed = 0;
    for (const ScanWindow* w : c.windows) chromFailed += w->ok ? 0 : 1;
    std::string sub = c.windows.size() == 1 ? "1 window" : std::to_string(c.windows.size()) + " windows";
    if (chromFailed) sub += " (" + std::to_string(chromFailed) + " failed)";
    sub += ", " + std::to_string(c.hotspots.size()) + (c.hotspots.size() == 1 ? " hotspot" : " hotspots");
    if (!c.background.empty()) {
      sub += ", background " + FixedText(bmin, 3);
      if (bmax > bmin) sub += "-" + FixedText(bmax, 3);
      sub += " per kb";
    }
    if (p.zoom) sub += ", showing " + Span(c.name, static_cast<long long>(d0), static_cast<long long>(d1));
    const std::string chromTitle = FitText(c.name, 0.4 * width, 13);
    doc.Text(left, y0 + 18, chromTitle, 13, "start", "font-weight=\"bold\" fill=\"#000000\"");
    doc.Text(left + TextWidth(chromTitle, 13) + 10, y0 + 18,
             FitText(sub, right - left - TextWidth(chromTitle, 13) - 10, 12), 12, "start",
             "fill=\"#333333\"");

    // Failed windows, shaded across both frames, their reason as tooltip.
    for (const ScanWindow* w : c.windows) {
      if (w->ok) continue;
      long long s, e;
      // A failed window without positions has no place to be shaded; it is still counted in the
      // titles.
      if (!WindowSpan(*w, s, e)) continue;
      double x0, x1;
      if (!BarSpan(x, rate, static_cast<double>(s), static_cast<double>(e), x0, x1)) continue;
      const std::string why = "Window " + w->id + " (" + Span(c.name, s, e) + ") failed" +
                              (w->reason.empty() ? "" : ": " + w->reason);
      doc.Rect(x0, rate.top, x1 - x0, gain.bottom - rate.top,
               std::string("fill=\"") + kFailedHatch + "\" stroke=\"#B0B0B0\" stroke-width=\"0.5\"",
               why);
    }
    // After the shading, so that the grid lines stay visible over a failed window.
    DrawXGrid(doc, x, rate);
    DrawXGrid(doc, x, gain);
    DrawLogYAxis(doc, y, rate, 20, "Recombination rate (4Ner per kb)");
    DrawLinearYAxis(doc, gy, gain, 34, "Gain");

    // Seams: where the core of one window meets the next, within the SNPs
    // both analyse (a core boundary in a gap no window spans is no seam).
    struct Core {
      long long start, end, first, last;  // BED coordinates; the SNPs, 1-based (-1: not given)
    };
    std::vector<Core> cores;
    for (const ScanWindow* w : c.windows)
      if (w->coreFrom >= 0 && w->coreTo >= 0)
        cores.push_back({w->coreFrom - 1, w->coreTo, w->firstBp, w->lastBp});
    // Only neighbours are compared below, so the cores must be in order along the chromosome.
    std::sort(cores.begin(), cores.end(), [](const Core& a, const Core& b) { return a.start < b.start; });
    for (size_t k = 1; k < cores.size(); ++k) {
      // Cores 1-50000 and 50001-100000 become 0-50000 and 50000-100000, whose shared 50000 is the
      // seam. A gap or an overlap gives none.
      if (cores[k].start != cores[k - 1].end) continue;
      if (cores[k - 1].last >= 0 && cores[k].first >= 0 && cores[k - 1].last < cores[k].first) continue;
      const double sx = static_cast<double>(cores[k].start);
      if (sx <= x.d0 || sx >= x.d1) continue;
      for (const Frame* f : {&rate, &gain})
        doc.Line(x.px(sx), f->top, x.px(sx), f->bottom,
                 std::string("stroke=\"") + palette::kSeam + "\" stroke-width=\"1\" stroke-dasharray=\"3,3\"");
    }

    // Hotspot bars, their flags, their gains.
    std::vector<Box> obstacles;
    std::vector<ValueLabel> labels;
    for (const ScanHotspot* h : c.hotspots) {
      double x0, x1;
      if (!BarSpan(x, rate, static_cast<double>(h->start), static_cast<double>(h->end), x0, x1))
        continue;
      const double top = y(h->rate);
      const bool atMax = HasFlag(h->flag, "rate_at_max"), atMin = HasFlag(h->flag, "rate_at_min");
      std::string tip = (h->name.empty() ? std::string("Hotspot") : h->name) + ": " +
                        Span(h->chrom, h->start, h->end) + ", rate " + FixedText(h->rate, 3) +
                        " per kb, gain " + FixedText(h->gain, 3) + ", background " +
                        FixedText(h->background, 3) + " per kb";
      if (!h->pValue.empty()) tip += ", p " + h->pValue;
      if (!h->qValue.empty()) tip += ", q " + h->qValue;
      if (atMax) tip += "; the fitted rate is the largest trial rate";
      if (atMin) tip += "; the fitted rate is the smallest trial rate";
      // A rate at a bound of the grid is no estimate: an open bar with an
      // arrow pointing where the true rate may lie.
      const bool bound = atMax || atMin;
      doc.Rect(x0, top, x1 - x0, rate.bottom - top,
               std::string("fill=\"") + (bound ? "#FFFFFF" : palette::kHotFill) + "\" stroke=\"" +
                   palette::kHotEdge + "\" stroke-width=\"" + (bound ? "1.5" : "1") + "\"" +
                   (bound ? " stroke-dasharray=\"4,2\"" : ""),
               tip);
      // Top of what is drawn for this hotspot: the bar, or the arrow above it. The label takes it
      // as the bar's top so that it clears the arrow.
      double markTop = top;
      const double cx = 0.5 * (x0 + x1);
      if (atMax) {
        doc.Line(cx, top - 1, cx, top - 6, std::string("stroke=\"") + palette::kTruth + "\" stroke-width=\"1.5\"");
        doc.Polygon({{cx - 4, top - 6}, {cx + 4, top - 6}, {cx, top - 13}},
                    std::string("fill=\"") + palette::kTruth + "\" stroke=\"none\"");
        markTop = top - 13;
      } else if (atMin) {
        doc.Polygon({{cx - 4, top - 9}, {cx + 4, top - 9}, {cx, top - 2}},
                    "fill=\"#666666\" stroke=\"none\"");
        markTop = top - 9;
      }
      // The arrow is 8 pixels wide and may stick out beside a thin bar; the 2 extra pixels a side
      // cover it for a bar of 4 pixels or more.
      obstacles.push_back({x0 - (markTop < top ? 2 : 0), markTop, x1 + (markTop < top ? 2 : 0), rate.bottom});
      // A negative gain would fall below the track and give a negative height, so it is drawn as
      // 0; tooltip and label keep the real value.
      const double gtop = gy(std::max(0.0, h->gain));
      doc.Rect(x0, gtop, x1 - x0, gain.bottom - gtop,
               std::string("fill=\"") + palette::kGain + "\" stroke=\"none\"", tip);
      ValueLabel l;
      l.lines = {FixedText(h->gain, 1)};
      if (!h->pValue.empty()) l.lines.push_back("p=" + h->pValue);
      l.barLeft = x0;
      l.barRight = x1;
      l.barTop = markTop;
      l.priority = h->gain;
      labels.push_back(l);
    }

    // Background: a step line through abutting window cores, broken where
    // a failed window or a gap leaves a stretch without one; dashed, with an
    // arrow down, where it sits at the smallest trial rate (a bound).
    auto atMin = [&](const ScanBackground* b) {
      // The background stretch may be cut to the window's SNPs, so it is looked up by lying inside
      // a core, not by equal ends. The minus 1 brings the core to BED coordinates. The first
      // window that fits decides.
      for (const ScanWindow* w : c.windows)
        if (w->ok && w->coreFrom >= 0 && w->coreTo >= 0 && b->start >= w->coreFrom - 1 &&
            b->end <= w->coreTo)
          return w->backgroundFlag == "at_min";
      return false;
    };
    std::vector<std::pair<double, double>> pts;
    bool runAtMin = false;
    // Draws the stretches gathered so far as one line. A line has a single dash style, so a change
    // of style needs its own run.
    auto flush = [&]() {
      doc.Polyline(pts, std::string("fill=\"none\" stroke=\"") + palette::kBackground +
                            "\" stroke-width=\"2.5\" stroke-linejoin=\"miter\"" +
                            (runAtMin ? " stroke-dasharray=\"6,3\"" : ""));
      pts.clear();
    };
    long long lastEnd = -1;
    for (const ScanBackground* b : c.background) {
      const double a = std::max(static_cast<double>(b->start), x.d0);
      const double e = std::min(static_cast<double>(b->end), x.d1);
      if (e < a) continue;
      const double py = y(b->rate);
      const bool low = atMin(b);
      // Stretches 0-100 and 100-250 join, and their four points give the upright step between two
      // rates. One starting at 300 after that begins a new line. The uncut ends are compared, and
      // the flush comes before runAtMin changes because it reads the old style.
      if (!pts.empty() && (b->start != lastEnd || low != runAtMin)) flush();
      runAtMin = low;
      pts.push_back({x.px(a), py});
      pts.push_back({x.px(e), py});
      // The arrow is 8 pixels wide, so shorter strokes go without it.
      if (low && x.px(e) - x.px(a) >= 12) {
        const double cx = 0.5 * (x.px(a) + x.px(e));
        doc.Polygon({{cx - 4, py + 3}, {cx + 4, py + 3}, {cx, py + 10}},
                    std::string("fill=\"") + palette::kBackground + "\" stroke=\"none\"");
      }
      // A lone core narrower than a pixel still shows as a short stroke.
      obstacles.push_back({x.px(a), py - 1.5, std::max(x.px(e), x.px(a) + 1), py + (low ? 10 : 1.5)});
      lastEnd = b->end;
    }
    // The loop flushes only when a new run begins, so the last one is still waiting.
    flush();

    // The gain threshold each window's analysis used, over its core.
    for (const ScanWindow* w : c.windows) {
      long long s0, e0;
      if (!w->ok || !w->hasThreshold || !AnalysedSpan(*w, s0, e0)) continue;
      const double a = std::max(static_cast<double>(s0), x.d0);
      const double e = std::min(static_cast<double>(e0), x.d1);
      if (e <= a) continue;
      // maxGain took in this threshold, so the line cannot pass the top of the track.
      const double ty = gy(w->threshold);
      doc.Line(x.px(a), ty, x.px(e), ty,
               std::string("stroke=\"") + palette::kTruth + "\" stroke-width=\"1.2\" stroke-dasharray=\"5,3\"");
    }
    DrawFrame(doc, rate);
    DrawFrame(doc, gain);

    // The SNP density strip below the gain track: each window's SNPs per
    // kb over its core (the resolution the windows table gives).
    double labelTop = gain.bottom + 4;
    if (maxDensity > 0) {
      const double top = gain.bottom + 4, bottom = gain.bottom + 14;
      doc.Text(left - 5, bottom - 1, "SNPs", 10, "end", "fill=\"#444444\"");
      for (const ScanWindow* w : c.windows) {
        long long s0, e0;
        const double dens = SnpDensity(*w);
        if (dens <= 0 || !AnalysedSpan(*w, s0, e0)) continue;
        double x0, x1;
        if (!BarSpan(x, gain, static_cast<double>(s0), static_cast<double>(e0), x0, x1)) continue;
        // Light enough that the strip never reads as a frame's edge.
        const double op = 0.1 + 0.5 * dens / maxDensity;
        // The densest window shown gets 0.6 and one half as dense 0.35. The maximum is taken over
        // all panels, so shades compare between chromosomes.
        doc.Rect(x0, top, x1 - x0, bottom - top,
                 std::string("fill=\"") + palette::kRug + "\" fill-opacity=\"" + SvgNum(op) +
                     "\" stroke=\"none\"",
                 "Window " + w->id + ": " + FixedText(dens, 2) + " SNPs analysed per kb");
      }
      labelTop = bottom + 4;
    }

    // The labels belong to the rate map, so they are kept inside it, and they are placed last
    // because obstacles now holds the bars, arrows and background lines.
    const Box bounds{rate.left + 2, rate.top + 2, rate.right - 2, rate.bottom - 2};
    DrawValueLabels(doc, labels, bounds, obstacles);
    DrawXLabels(doc, x, gain, labelTop, "Position on " + FitText(c.name, 0.5 * width, 12.5) + " (" + x.unit + ")");
  }
  return doc.Finish();
}

}  // namespace qz
