/*
 * Builds an SVG document as text in two buffers, one for definitions and one for the body. Drawing
 * calls append elements to the body in call order, so later shapes paint over earlier ones, and
 * Finish wraps both buffers in the header, background and closing tags. Coordinates pass through
 * SvgNum, titles and drawn text through EscapeXml, while style, anchor, group attributes and
 * definitions are written raw. Groups opened and not yet closed are counted, so that Finish can
 * balance the tags.
 */
#include "svg.h"

#include <cmath>
#include <cstdio>

namespace qz {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when the bytes
// there do not form one (overlong forms, surrogates and values above
// U+10FFFF count as invalid).
size_t Utf8Length(const std::string& s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n;
  unsigned cp;
  if (c < 0x80) return 1;
  // Lead bytes C0 and C1 could only start overlong forms of ASCII, so starting at C2 leaves no
  // overlong check to do for two-byte sequences.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // Must come before the loop: a sequence cut off by the end of the string is invalid, and its
  // missing bytes are not read.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  // E0 9F BF decodes to 0x7FF, which fits in two bytes and is rejected; F4 90 80 80 decodes to
  // 0x110000, past the last code point.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  // U+FFFE and U+FFFF are not XML characters.
  if (cp == 0xFFFE || cp == 0xFFFF) return 0;
  return n;
}

}  // namespace

std::string EscapeXml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // The loop header does not advance i: each branch steps over exactly the bytes it consumed.
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&': out += "&amp;"; ++i; continue;
      case '<': out += "&lt;"; ++i; continue;
      case '>': out += "&gt;"; ++i; continue;
      case '"': out += "&quot;"; ++i; continue;
      case '\'': out += "&apos;"; ++i; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      out += c == '\t' ? ' ' : '?';
      ++i;
      continue;
    }
    const size_t n = Utf8Length(text, i);
    if (n == 0) {
      // Only one byte is skipped, so a valid character after a broken lead byte survives: E2
      // followed by 'A' gives "?A".
      out += '?';
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

std::string SvgNum(double v) {
  // NaN and infinities would print as words, which are not SVG numbers.
  if (!std::isfinite(v)) v = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The point stops the stripping of zeros, so 100.00 becomes "100." and then "100", not "1".
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative such as -0.001 prints as -0.00 and is stripped to "-0".
  if (s == "-0") s = "0";
  return s;
}

double TextWidth(const std::string& text, double fontSize) {
  double em = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte of a UTF-8 sequence
    if (c == ' ' || c == '.' || c == ',' || c == ':' || c == ';' || c == '|' || c == '!' ||
        c == 'i' || c == 'l' || c == 'j' || c == '\'' || c == 'I' || c == 't' || c == 'f' ||
        c == '(' || c == ')')
      em += 0.42;
    else if (c == 'm' || c == 'w' || c == 'M' || c == 'W')
      em += 1.0;
    else if (c >= 'A' && c <= 'Z')
      em += 0.78;
    else
      em += 0.66;
  }
  return em * fontSize;
}

SvgDoc::SvgDoc(double width, double height) : width_(width), height_(height) {}

void SvgDoc::Rect(double x, double y, double w, double h, const std::string& style,
                  const std::string& title) {
  // The tag stays open here, because the title decides whether it closes itself or wraps a child.
  body_ += "<rect x=\"" + SvgNum(x) + "\" y=\"" + SvgNum(y) + "\" width=\"" + SvgNum(w) +
           "\" height=\"" + SvgNum(h) + "\" " + style;
  if (title.empty()) {
    body_ += "/>\n";
  } else {
    body_ += "><title>" + EscapeXml(title) + "</title></rect>\n";
  }
}

void SvgDoc::Line(double x1, double y1, double x2, double y2, const std::string& style) {
  body_ += "<line x1=\"" + SvgNum(x1) + "\" y1=\"" + SvgNum(y1) + "\" x2=\"" + SvgNum(x2) +
           "\" y2=\"" + SvgNum(y2) + "\" " + style + "/>\n";
}

namespace {

// Points (0, 0) and (10, 2.5) give "0,0 10,2.5".
std::string Points(const std::vector<std::pair<double, double>>& points) {
  std::string s;
  for (const auto& p : points) {
    if (!s.empty()) s += ' ';
    s += SvgNum(p.first) + "," + SvgNum(p.second);
  }
  return s;
}

}  // namespace

void SvgDoc::Polyline(const std::vector<std::pair<double, double>>& points,
                      const std::string& style) {
  if (points.size() < 2) return;
  body_ += "<polyline points=\"" + Points(points) + "\" " + style + "/>\n";
}

void SvgDoc::Polygon(const std::vector<std::pair<double, double>>& points,
                     const std::string& style, const std::string& title) {
  // SVG joins the last point to the first by itself, so callers need not repeat the first one.
  if (points.size() < 3) return;
  body_ += "<polygon points=\"" + Points(points) + "\" " + style;
  if (title.empty()) {
    body_ += "/>\n";
  } else {
    body_ += "><title>" + EscapeXml(title) + "</title></polygon>\n";
  }
}

void SvgDoc::Text(double x, double y, const std::string& text, double fontSize,
                  const std::string& anchor, const std::string& style, double rotate) {
  body_ += "<text x=\"" + SvgNum(x) + "\" y=\"" + SvgNum(y) + "\" font-size=\"" +
           SvgNum(fontSize) + "\"";
  // start is the SVG default, so it is left out.
  if (anchor != "start") body_ += " text-anchor=\"" + anchor + "\"";
  // The centre is spelled out because SVG otherwise rotates about the origin, which would move the
  // text away from (x, y).
  if (rotate != 0)
    body_ += " transform=\"rotate(" + SvgNum(rotate) + " " + SvgNum(x) + " " + SvgNum(y) + ")\"";
  if (!style.empty()) body_ += " " + style;
  body_ += ">" + EscapeXml(text) + "</text>\n";
}

// Kept apart from the body, so a definition may be added after the shapes that refer to it.
void SvgDoc::Define(const std::string& element) { defs_ += element + "\n"; }

void SvgDoc::OpenGroup(const std::string& attributes) {
  body_ += "<g " + attributes + ">\n";
  ++openGroups_;
}

void SvgDoc::CloseGroup() {
  // An unmatched close is ignored; its tag would otherwise break the nesting of the document.
  if (openGroups_ == 0) return;
  body_ += "</g>\n";
  --openGroups_;
}

std::string SvgDoc::Finish() const {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + SvgNum(width_) +
         "\" height=\"" + SvgNum(height_) + "\" viewBox=\"0 0 " + SvgNum(width_) + " " +
         SvgNum(height_) + "\" font-family=\"sans-serif\">\n";
  // Written before the body, so the white background lies beneath the shapes.
  out += "<rect x=\"0\" y=\"0\" width=\"" + SvgNum(width_) + "\" height=\"" + SvgNum(height_) +
         "\" fill=\"#FFFFFF\"/>\n";
  if (!defs_.empty()) out += "<defs>\n" + defs_ + "</defs>\n";
  out += body_;
  // Closes leftover groups in the output only; the object is unchanged, so drawing can go on and
  // Finish can be called again.
  for (int k = 0; k < openGroups_; ++k) out += "</g>\n";
  out += "</svg>\n";
  return out;
}

}  // namespace qz
