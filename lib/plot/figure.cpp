/*
 * Draws the common parts of the plots into an SVG document: frame, axes, grid, value labels and
 * legend. One XAxis, built first, is shared by the grid, the position labels and the bar spans,
 * which is what keeps them lined up. SVG paints in document order, so the order of the calls
 * decides what covers what. Text is measured before it is drawn, to thin ticks, wrap the legend or
 * shorten titles, so each measurement must use the font size of the drawing. Shapes filled with
 * one of the hatches need DefinePatterns on the same document.
 */
#include "figure.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

const double kTickFont = 11;
const double kTitleFont = 12.5;
const double kLegendFont = 12;

// Builds the attributes of an unfilled shape; without a dash the line is solid.
std::string Stroke(const char* colour, double width, const std::string& dash = "") {
  std::string s = std::string("fill=\"none\" stroke=\"") + colour + "\" stroke-width=\"" +
                  SvgNum(width) + "\"";
  if (!dash.empty()) s += " stroke-dasharray=\"" + dash + "\"";
  return s;
}

// Tick values of the position axis in display units, as many as fit with
// their labels clear of each other.
std::vector<double> XTicks(const XAxis& x, const Frame& frame, double& step) {
  // Ticks are chosen in display units so that the labels are round numbers; dividing by
  // displayPerData brings them back to data units for the pixel scale.
  const double lo = x.d0 * x.displayPerData, hi = x.d1 * x.displayPerData;
  // Starts with one tick per 90 pixels: a frame 720 wide tries 8 first.
  int maxTicks = std::max(2, static_cast<int>(frame.width() / 90));
  for (;; --maxTicks) {
    std::vector<double> ticks = NiceTicks(lo, hi, maxTicks, step);
    // Two ticks are accepted even if their labels touch, which is what ends the loop.
    if (maxTicks <= 2) return ticks;
    bool clear = true;
    for (size_t k = 1; k < ticks.size() && clear; ++k) {
      const double gap = x.px(ticks[k] / x.displayPerData) - x.px(ticks[k - 1] / x.displayPerData);
      // Labels are centred on their ticks, so two neighbours need half of each width plus 12
      // pixels of air: widths 40 and 50 need 57. The labels depend on step, so they are measured
      // again for each try.
      const double need = 0.5 * (TextWidth(TickLabel(ticks[k], step), kTickFont) +
                                 TextWidth(TickLabel(ticks[k - 1], step), kTickFont)) + 12;
      if (gap < need) clear = false;
    }
    if (clear) return ticks;
  }
}

}  // namespace

XAxis MakeXAxis(double d0, double d1, double dataPerKb, const Frame& frame) {
  XAxis x;
  // An empty, reversed or NaN range would give no usable scale. It is replaced by 1 kb around d0:
  // with dataPerKb 1000, a d0 of 5000 gives 4500 to 5500.
  if (!(d1 > d0)) {
    d0 -= dataPerKb * 0.5;
    d1 = d0 + dataPerKb;
  }
  x.d0 = d0;
  x.d1 = d1;
  x.px = LinearScale{d0, d1, frame.left, frame.right};
  const PositionUnit unit = UnitForSpan((d1 - d0) / dataPerKb);
  x.unit = unit.name;
  // With dataPerKb 1000 and a unit of 0.001 per kb the factor is 0.000001, so position 2000000 is
  // shown as 2.
  x.displayPerData = unit.perKb / dataPerKb;
  return x;
}

void DrawFrame(SvgDoc& doc, const Frame& frame) {
  // Half a pixel in, so that a 1-pixel line on whole-pixel frame edges
  // covers one pixel column (row) instead of blurring over two.
  doc.Rect(frame.left + 0.5, frame.top + 0.5, frame.width(), frame.height(),
           Stroke(palette::kAxis, 1));
}

void DrawXGrid(SvgDoc& doc, const XAxis& x, const Frame& frame) {
  double step = 1;
  // Takes the same ticks as DrawXLabels, as long as both get the same axis and frame; step matters
  // to the labels alone.
  for (double t : XTicks(x, frame, step)) {
    const double px = x.px(t / x.displayPerData);
    doc.Line(px, frame.top, px, frame.bottom, Stroke(palette::kGrid, 1));
    // The short ticks point into the frame from both edges and are drawn after the grid line, so
    // they stay visible on it.
    doc.Line(px, frame.bottom, px, frame.bottom - 5, Stroke(palette::kAxis, 1));
    doc.Line(px, frame.top, px, frame.top + 5, Stroke(palette::kAxis, 1));
  }
}

void DrawXLabels(SvgDoc& doc, const XAxis& x, const Frame& frame, double labelTop,
                 const std::string& title) {
  double step = 1;
  for (double t : XTicks(x, frame, step)) {
    const double px = x.px(t / x.displayPerData);
    // SVG places text by its baseline, so adding the font size puts the top of the labels at about
    // labelTop.
    doc.Text(px, labelTop + kTickFont, TickLabel(t, step), kTickFont, "middle",
             "fill=\"#222222\"");
  }
  doc.Text(0.5 * (frame.left + frame.right), labelTop + kTickFont + 17, title, kTitleFont,
           "middle", "fill=\"#000000\"");
}

void DrawLogYAxis(SvgDoc& doc, const LogScale& y, const Frame& frame, double titleX,
                  const std::string& title) {
  // At least 1, so that an axis with equal ends does not divide by zero.
  const int decades = std::max(1, y.hi - y.lo);
  // Pixels grow downwards, so the low end r0 minus the high end r1 is positive.
  const double decadePx = (y.r0 - y.r1) / decades;
  // Every decade gets a grid line; labels skip decades when they would
  // crowd one another.
  const int labelEvery = decadePx >= 14 ? 1 : static_cast<int>(std::ceil(14 / decadePx));
  for (int e = y.lo; e <= y.hi; ++e) {
    const double py = y(std::pow(10.0, e));
    // No grid line at the lowest decade or within a pixel of the top, where the frame's own line
    // runs.
    if (e > y.lo && py > frame.top + 1)
      doc.Line(frame.left, py, frame.right, py, Stroke(palette::kGrid, 1));
    doc.Line(frame.left, py, frame.left + 6, py, Stroke(palette::kAxis, 1));
    // Counted from y.lo, so the lowest decade has a label. At 5 pixels a decade labelEvery is 3,
    // and y.lo, y.lo + 3 and so on are labelled.
    if ((e - y.lo) % labelEvery == 0)
      doc.Text(frame.left - 5, py + 4, DecadeLabel(e), kTickFont, "end", "fill=\"#222222\"");
    // Ticks at 2 to 9 times the decade need room: at 40 pixels a decade 9 and 10 are under 2
    // pixels apart. The last decade has none, as they would lie above the axis.
    if (decadePx >= 40 && e < y.hi) {
      for (int m = 2; m <= 9; ++m) {
        const double pm = y(m * std::pow(10.0, e));
        doc.Line(frame.left, pm, frame.left + 3, pm, Stroke(palette::kAxis, 1));
      }
    }
  }
  // The title runs along the frame; a short frame takes it in a smaller
  // face before any of it is cut.
  const double cy = 0.5 * (frame.top + frame.bottom);
  // The title is turned by 90 degrees, so its width is held against the frame's height, with 30
  // pixels allowed beyond it.
  const double room = frame.height() + 30;
  // Shrinks from 12.5 in half steps to 10 at the least; FitText cuts what is still too long.
  double font = kTitleFont;
  while (font > 10 && TextWidth(title, font) > room) font -= 0.5;
  doc.Text(titleX, cy, FitText(title, room, font), font, "middle", "fill=\"#000000\"", -90);
}

void DrawLinearYAxis(SvgDoc& doc, const LinearScale& y, const Frame& frame, double titleX,
                     const std::string& title) {
  double step = 1;
  // One tick per 18 pixels leaves room for a line of label text: a height of 90 allows 5.
  const int maxTicks = std::max(1, static_cast<int>(frame.height() / 18));
  for (double t : NiceTicks(y.d0, y.d1, maxTicks, step)) {
    const double py = y(t);
    doc.Line(frame.left, py, frame.left + 5, py, Stroke(palette::kAxis, 1));
    // Ticks at the ends of the scale get no grid line, since it would lie on the frame.
    if (t > y.d0 && t < y.d1) doc.Line(frame.left, py, frame.right, py, Stroke(palette::kGrid, 1));
    doc.Text(frame.left - 5, py + 4, TickLabel(t, step), kTickFont, "end", "fill=\"#222222\"");
  }
  doc.Text(titleX, 0.5 * (frame.top + frame.bottom), FitText(title, frame.height() + 20, kTickFont),
           kTickFont, "middle", "fill=\"#000000\"", -90);
}

bool BarSpan(const XAxis& x, const Frame& frame, double from, double to, double& x0,
             double& x1) {
  // An interval wholly outside the axis leaves x0 and x1 untouched, so the caller must not use
  // them after false. One that touches an end still counts as visible.
  if (to < x.d0 || from > x.d1) return false;
  x0 = x.px(std::max(from, x.d0));
  x1 = x.px(std::min(to, x.d1));
  // A short interval is widened around its centre to kMinBarPx, so that it can still be seen; its
  // drawn width then no longer shows its length.
  if (x1 - x0 < kMinBarPx) {
    const double c = 0.5 * (x0 + x1);
    x0 = c - 0.5 * kMinBarPx;
    x1 = c + 0.5 * kMinBarPx;
    // Near an edge the bar is moved and not cut, so it keeps its width. The right edge is tested
    // last and wins if the frame is narrower than the bar.
    if (x0 < frame.left) {
      x0 = frame.left;
      x1 = frame.left + kMinBarPx;
    }
    if (x1 > frame.right) {
      x1 = frame.right;
      x0 = frame.right - kMinBarPx;
    }
  }
  return true;
}

int DrawValueLabels(SvgDoc& doc, const std::vector<ValueLabel>& labels, const Box& bounds,
                    const std::vector<Box>& obstacles) {
  const double lineH = kLabelLine;
  std::vector<LabelCandidate> cands;
  cands.reserve(labels.size());
  for (const ValueLabel& l : labels) {
    double w = 0;
    // The box is as wide as the widest line, plus 4 pixels of padding.
    for (const std::string& s : l.lines) w = std::max(w, TextWidth(s, kLabelFont));
    w += 4;
    const double h = lineH * l.lines.size() + 2;
    const double cx = 0.5 * (l.barLeft + l.barRight);
    LabelCandidate c;
    c.priority = l.priority;
    // The places offered are above the bar, to its right, to its left, and at the top of bounds
    // over the bar's centre.
    c.positions.push_back({cx - w / 2, l.barTop - 3 - h, cx + w / 2, l.barTop - 3});
    c.positions.push_back({l.barRight + 3, l.barTop + 2, l.barRight + 3 + w, l.barTop + 2 + h});
    c.positions.push_back({l.barLeft - 3 - w, l.barTop + 2, l.barLeft - 3, l.barTop + 2 + h});
    c.positions.push_back({cx - w / 2, bounds.y0, cx + w / 2, bounds.y0 + h});
    cands.push_back(c);
  }
  // The answer runs parallel to labels: entry i is an index into the positions of cands[i], or
  // negative when the label found no place. Every label must therefore have its candidate, in the
  // same order.
  const std::vector<int> chosen = PlaceLabels(cands, bounds, obstacles, 2);
  int drawn = 0;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (chosen[i] < 0) continue;
    const Box& b = cands[i].positions[static_cast<size_t>(chosen[i])];
    const double cx = 0.5 * (b.x0 + b.x1);
    for (size_t k = 0; k < labels[i].lines.size(); ++k) {
      // paint-order draws the white stroke under the letters, a halo that keeps them readable over
      // bars and lines. The first line is darker than those after it.
      doc.Text(cx, b.y0 + 1 + lineH * (k + 1) - 2, labels[i].lines[k], kLabelFont, "middle",
               std::string("fill=\"") + (k == 0 ? "#111111" : "#444444") +
                   "\" stroke=\"#FFFFFF\" stroke-width=\"3\" stroke-linejoin=\"round\" "
                   "paint-order=\"stroke\"");
    }
    ++drawn;
  }
  // May be smaller than the number of labels, so a caller can tell that some were left out.
  return drawn;
}

namespace {

const double kSwatchW = 24;

double ItemWidth(const LegendItem& item) {
  // Swatch, 6 pixels, text, then 18 pixels before the next item: a text 60 wide takes 108.
  return kSwatchW + 6 + TextWidth(item.text, kLegendFont) + 18;
}

void DrawSwatch(SvgDoc& doc, const LegendItem& item, double x, double cy) {
  // Dashes reach the outline, hatch, line and seam kinds; the other kinds ignore them.
  const std::string dash = item.dash.empty() ? "" : " stroke-dasharray=\"" + item.dash + "\"";
  switch (item.kind) {
    case LegendItem::kFill:
      doc.Rect(x + 2, cy - 6, kSwatchW - 4, 12,
               "fill=\"" + item.fill + "\" stroke=\"" + item.stroke + "\" stroke-width=\"1\"");
      break;
    case LegendItem::kOutline:
    case LegendItem::kHatch:
      // A hatch differs from an outline by its fill alone; an empty fill is written as "none",
      // since a rectangle without a valid fill could turn black.
      doc.Rect(x + 2, cy - 6, kSwatchW - 4, 12,
               "fill=\"" + (item.fill.empty() ? std::string("none") : item.fill) + "\" stroke=\"" +
                   item.stroke + "\" stroke-width=\"1.5\"" + dash);
      break;
    case LegendItem::kLine:
      doc.Line(x, cy, x + kSwatchW, cy,
               "stroke=\"" + item.stroke + "\" stroke-width=\"2.5\"" + dash);
      break;
    case LegendItem::kShade:
      doc.Rect(x + 2, cy - 7, kSwatchW - 4, 14,
               "fill=\"" + item.fill + "\" stroke=\"" + item.stroke + "\" stroke-width=\"0.5\"");
      break;
    case LegendItem::kRugTick:
      // Five ticks 4.5 pixels apart run from x + 3 to x + 21, inside the swatch of 24.
      for (int k = 0; k < 5; ++k)
        doc.Line(x + 3 + k * 4.5, cy - 6, x + 3 + k * 4.5, cy + 6,
                 "stroke=\"" + item.stroke + "\" stroke-width=\"1\"");
      break;
    case LegendItem::kDensity:
      for (int k = 0; k < 6; ++k) {
        // Opacity climbs from 0.15 to 1.00 over six cells of 4 pixels, which fill the swatch
        // exactly.
        const double a = 0.15 + 0.17 * k;
        doc.Rect(x + k * 4, cy - 6, 4, 12,
                 "fill=\"" + item.fill + "\" fill-opacity=\"" + SvgNum(a) + "\" stroke=\"none\"");
      }
      break;
    case LegendItem::kSeam:
      doc.Line(x + kSwatchW / 2, cy - 7, x + kSwatchW / 2, cy + 7,
               "stroke=\"" + item.stroke + "\" stroke-width=\"1\"" + dash);
      break;
    case LegendItem::kMarker:
      // The tip is at cy - 5, which is up, since y grows downwards; the next kind mirrors it.
      doc.Polygon({{x + kSwatchW / 2 - 5, cy + 4}, {x + kSwatchW / 2 + 5, cy + 4},
                   {x + kSwatchW / 2, cy - 5}},
                  "fill=\"" + item.fill + "\" stroke=\"none\"");
      break;
    case LegendItem::kMarkerDown:
      doc.Polygon({{x + kSwatchW / 2 - 5, cy - 4}, {x + kSwatchW / 2 + 5, cy - 4},
                   {x + kSwatchW / 2, cy + 5}},
                  "fill=\"" + item.fill + "\" stroke=\"none\"");
      break;
  }
}

}  // namespace

int LegendRows(const std::vector<LegendItem>& items, double x0, double x1) {
  if (items.empty()) return 0;
  int rows = 1;
  double x = x0;
  for (const LegendItem& item : items) {
    const double w = ItemWidth(item);
    // The first item of a row is never wrapped, so one wider than the row causes no empty row.
    // From 0 to 250, three items of 108 take two rows: the third would end at 324.
    if (x > x0 && x + w > x1) {
      ++rows;
      x = x0;
    }
    x += w;
  }
  return rows;
}

void DrawLegend(SvgDoc& doc, const std::vector<LegendItem>& items, double x0, double x1,
                double top) {
  double x = x0, cy = top + kLegendRow / 2;
  for (const LegendItem& item : items) {
    const double w = ItemWidth(item);
    // This must stay the same rule as in LegendRows, or the height a caller reserves from the row
    // count will not fit the legend.
    if (x > x0 && x + w > x1) {
      x = x0;
      cy += kLegendRow;
    }
    DrawSwatch(doc, item, x, cy);
    // An item that passed the wrap test fits whole, so the cut touches just an item that is wider
    // than a full row.
    doc.Text(x + kSwatchW + 6, cy + 4, FitText(item.text, x1 - x - kSwatchW - 6, kLegendFont),
             kLegendFont, "start", "fill=\"#111111\"");
    x += w;
  }
}

std::string FitText(const std::string& text, double maxWidth, double fontSize) {
  if (TextWidth(text, fontSize) <= maxWidth) return text;
  std::string cut = text;
  while (!cut.empty()) {
    // Drop a whole UTF-8 sequence at a time.
    do {
      cut.pop_back();
    } while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80);
    // A lead byte left without its continuation bytes would be invalid UTF-8, so it goes too.
    if (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0xC0) cut.pop_back();
    // When nothing of the text is left, "..." alone is still given if it fits; otherwise the
    // result is empty.
    if (TextWidth(cut + "...", fontSize) <= maxWidth) return cut + "...";
  }
  return "";
}

void DefinePatterns(SvgDoc& doc) {
  // The background is transparent, so what lies under the hatch shows between its lines. A fill
  // refers to the pattern by this id.
  doc.Define(std::string("<pattern id=\"qzCompareHatch\" patternUnits=\"userSpaceOnUse\" width=\"6\" "
                         "height=\"6\" patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" "
                         "fill=\"#FFFFFF\" fill-opacity=\"0\"/><line x1=\"0\" y1=\"0\" x2=\"0\" "
                         "y2=\"6\" stroke=\"") +
             palette::kCompare + "\" stroke-width=\"2\"/></pattern>");
  // This hatch has an opaque grey ground and leans the other way, so it covers what is below it
  // and differs from the first without relying on colour.
  doc.Define(
      "<pattern id=\"qzFailedHatch\" patternUnits=\"userSpaceOnUse\" width=\"8\" height=\"8\" "
      "patternTransform=\"rotate(-45)\"><rect width=\"8\" height=\"8\" fill=\"#EEEEEE\"/><line "
      "x1=\"0\" y1=\"0\" x2=\"0\" y2=\"8\" stroke=\"#C4C4C4\" stroke-width=\"3\"/></pattern>");
}

std::string BaseName(const std::string& path) {
  // "out/run1.svg" gives "run1.svg"; a path that ends with a slash gives an empty string.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace qz
