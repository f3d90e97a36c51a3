// A self-contained SVG document built as text: no scripts, no external
// references, generic font families only. Coordinates are pixels from the
// top-left corner; every text and attribute value that comes from outside
// (file names, chromosome names, reasons) goes through EscapeXml.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qz {

// Text made safe for XML character data and attribute values: &, <, >, " and
// ' become entities; control characters other than tab, and bytes that do
// not form valid UTF-8, become '?', so the document stays well-formed
// whatever the input held.
std::string EscapeXml(const std::string& text);

// A coordinate or length with at most 2 decimals, no trailing zeros.
std::string SvgNum(double v);

// Width in pixels of text in a generic sans-serif face at the given size,
// taken generously (wider than DejaVu Sans and Liberation Sans draw it), so
// boxes built from it contain the drawn text.
double TextWidth(const std::string& text, double fontSize);

class SvgDoc {
 public:
  SvgDoc(double width, double height);

  // Shapes. style is a list of presentation attributes written as is
  // (e.g. fill="#E69F00" stroke="none"); it must come from this program,
  // never from input. A non-empty title becomes the shape's <title> child
  // (a tooltip in browsers) and is escaped.
  void Rect(double x, double y, double w, double h, const std::string& style,
            const std::string& title = "");
  void Line(double x1, double y1, double x2, double y2, const std::string& style);
  void Polyline(const std::vector<std::pair<double, double>>& points, const std::string& style);
  void Polygon(const std::vector<std::pair<double, double>>& points, const std::string& style,
               const std::string& title = "");
  // Text with its anchor at (x, y) on the baseline; anchor is start, middle
  // or end; rotate turns it about (x, y) in degrees.
  void Text(double x, double y, const std::string& text, double fontSize,
            const std::string& anchor = "start", const std::string& style = "",
            double rotate = 0);
  // A definition (pattern, clip path) written inside <defs>; from this
  // program only.
  void Define(const std::string& element);
  void OpenGroup(const std::string& attributes);
  void CloseGroup();

  std::string Finish() const;

 private:
  double width_, height_;
  std::string defs_;
  std::string body_;
  int openGroups_ = 0;
};

}  // namespace qz
