// Pieces shared by the region and the scan pictures: the palette, the plot
// frames and their axes, bars with a minimum drawn width, thinned value
// labels, the legend and titles that fit the width.
#pragma once

#include <string>
#include <vector>

#include "labels.h"
#include "scale.h"
#include "svg.h"

namespace qz {

// Okabe-Ito colours, chosen so that each pair also differs in lightness
// (and, where they could meet, in fill or line style), which keeps them
// apart for colour-blind readers and in greyscale print.
namespace palette {
inline const char* kHotFill = "#E69F00";     // orange: hotspot bars (light)
inline const char* kHotEdge = "#8A5F00";     // dark orange: their outline
inline const char* kBackground = "#0072B2";  // blue: background rate (dark)
inline const char* kTruth = "#000000";       // black dashed outline: true hotspots
inline const char* kCompare = "#009E73";     // bluish green hatch: compared results
inline const char* kGain = "#D55E00";        // vermillion: the gain track
inline const char* kRug = "#444444";         // SNP rug
inline const char* kSeam = "#AAAAAA";        // window seams
inline const char* kAxis = "#222222";
inline const char* kGrid = "#E4E4E4";
}  // namespace palette

// Narrowest drawn bar in pixels: a 2-kb hotspot on a 50-Mb panel still
// shows.
constexpr double kMinBarPx = 3.0;

// A plot area in pixels.
struct Frame {
  double left = 0, top = 0, right = 0, bottom = 0;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
};

// A position axis: data units (kb or bp) mapped onto the frame's width, and
// the unit its ticks are labelled in.
struct XAxis {
  double d0 = 0, d1 = 1;  // domain, data units
  LinearScale px;
  double displayPerData = 1;  // display units (kb or Mb) per data unit
  std::string unit;           // "kb" or "Mb"
};

// The axis for [d0, d1] in data units with dataPerKb data units per kb (1
// for kb, 1000 for bp) over [frame.left, frame.right].
XAxis MakeXAxis(double d0, double d1, double dataPerKb, const Frame& frame);

// The frame's outline, inward ticks of the position axis along its top and
// bottom edges, and faint vertical grid lines at the ticks.
void DrawXGrid(SvgDoc& doc, const XAxis& x, const Frame& frame);
// The tick labels of the position axis below labelTop and its title
// ("Position (kb)") centred below them.
void DrawXLabels(SvgDoc& doc, const XAxis& x, const Frame& frame, double labelTop,
                 const std::string& title);
// A log rate axis: grid lines and labels at every power of ten, minor ticks
// at 2..9 times them when the decades are tall enough, and the title
// rotated along the left margin at titleX.
void DrawLogYAxis(SvgDoc& doc, const LogScale& y, const Frame& frame, double titleX,
                  const std::string& title);
// A linear axis from 0 to top on the frame's left edge, a few labelled ticks.
void DrawLinearYAxis(SvgDoc& doc, const LinearScale& y, const Frame& frame, double titleX,
                     const std::string& title);
void DrawFrame(SvgDoc& doc, const Frame& frame);

// The horizontal pixel span of [from, to] (data units) clipped to the
// frame, widened about its centre to kMinBarPx when narrower. False when the
// span lies wholly outside the axis domain.
bool BarSpan(const XAxis& x, const Frame& frame, double from, double to, double& x0,
             double& x1);

// A value label above a bar: its lines (the first the largest), the bar's
// top centre and edges in pixels, and its priority.
struct ValueLabel {
  std::vector<std::string> lines;
  double barLeft = 0, barRight = 0, barTop = 0;
  double priority = 0;
};
constexpr double kLabelFont = 11;
constexpr double kLabelLine = kLabelFont + 1;
// Height of the label lane along the top of a rate frame, for labels of
// the given number of lines: the log axis ends this far below the frame's
// top edge, so no bar reaches into the lane.
inline double LabelLane(int lines) { return kLabelLine * lines + 4; }
// Places the labels that fit (see PlaceLabels) inside bounds, clear of the
// obstacles, and draws them; returns how many were drawn. A label is tried
// above its bar, beside its top (right, then left), and last in the lane
// at bounds.y0, centred over its bar.
int DrawValueLabels(SvgDoc& doc, const std::vector<ValueLabel>& labels, const Box& bounds,
                    const std::vector<Box>& obstacles);

// A legend entry: a swatch drawn in the given style, then the text.
struct LegendItem {
  enum Kind { kFill, kOutline, kHatch, kLine, kShade, kRugTick, kDensity, kSeam, kMarker, kMarkerDown };
  Kind kind;
  std::string text;
  std::string stroke;  // line colour, outline colour
  std::string fill;    // fill colour, or a pattern reference url(#...)
  std::string dash;    // stroke-dasharray, "" for solid
};
constexpr double kLegendRow = 18;
// Rows the legend needs between x0 and x1.
int LegendRows(const std::vector<LegendItem>& items, double x0, double x1);
// Draws the legend from (x0, top), wrapping at x1.
void DrawLegend(SvgDoc& doc, const std::vector<LegendItem>& items, double x0, double x1,
                double top);

// The text, cut and ended with "..." when it would be wider than maxWidth.
std::string FitText(const std::string& text, double maxWidth, double fontSize);

// The pattern definitions the pictures use (hatches), added once per
// document.
void DefinePatterns(SvgDoc& doc);
inline const char* kCompareHatch = "url(#qzCompareHatch)";
inline const char* kFailedHatch = "url(#qzFailedHatch)";

// The last component of a path, for titles.
std::string BaseName(const std::string& path);

}  // namespace qz
