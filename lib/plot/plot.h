// quenzar-plot's library: self-contained SVG pictures (no scripts, no
// external files or fonts) of a region's hotspot map and of a scan's
// outputs, and their PNG rendering through rsvg-convert.
//
// Every function here returns true on success. On failure it returns false
// with error set to the record (fail.h) of what is wrong: the file (and
// line, or option) and the text, one line as FormatError prints it, e.g.
// "out.hotspots.bed line 7, rate: 'x' is not a number"; the caller prefixes
// its program name. An output file is written under a
// temporary name in its folder and renamed over the target when complete,
// so a failure never leaves a half-written picture.
#pragma once

#include <string>

#include "fail.h"

namespace qz {

struct PlotOptions {
  // Picture width in pixels, kMinWidth..kMaxWidth.
  int width = 1200;
  // Height in pixels, kMinHeight..kMaxHeight; 0 takes the default. A region
  // picture is this tall; a scan picture stacks one panel this tall per
  // chromosome under its title and legend.
  int height = 0;
  // "" for everything. Region pictures: "FROM-TO" in kb (the locs file's
  // units). Scan pictures: "CHR", "CHR:FROM-TO" or "CHR:FROM-", 1-based
  // inclusive bp (commas allowed): that chromosome's panel only, zoomed.
  std::string region;
};
constexpr int kMinWidth = 400, kMaxWidth = 20000;
constexpr int kMinHeight = 240, kMaxHeight = 10000;
constexpr int kDefaultRegionHeight = 520, kDefaultScanPanelHeight = 340;
// The threshold of a region picture's SNPs, as Quenzar's -F: [0, kMafBelow).
constexpr double kMafBelow = 0.5;

// The refusals of these values, as quenzar-plot's command line and this
// library give them: "--width 10: give 400 to 20000 pixels" for option
// "--width" and value "10" (lo and hi its bounds), and the --maf one.
std::string PixelsRefused(const std::string& option, const std::string& value, int lo, int hi);
std::string MafRefused();

// Checks the options before any work: width and height within bounds, the
// region string well-formed for the picture kind (scan or region).
bool CheckPlotOptions(const PlotOptions& opt, bool scan, Error& error);

// The inputs of a region picture: Quenzar's results file, the locs and
// sequence files it analysed, optionally quenzar-sim's truth file and a
// second results file to compare. maf is the threshold Quenzar ran with
// (its -F, default 0.05): the picture counts and marks the SNPs it kept.
struct RegionFiles {
  std::string results, locs, sites;
  std::string truth;    // "" for none
  std::string compare;  // "" for none
  double maf = 0.05;
};

// Region picture: position on x (kb, or Mb for long regions), rate per kb
// on a log y axis; the background as a line over the analysed region, each
// hotspot as a filled bar labelled with its gain, truth as dashed outlines,
// compared hotspots hatched, a rug (or density strip) of the kept SNPs, a
// title line with the sample size, SNPs and background rate, and a legend.
// Prints nothing; safe from any thread.
bool RenderRegionSvg(const RegionFiles& files, const PlotOptions& opt, std::string& svg,
                     Error& error);
bool PlotRegionFiles(const RegionFiles& files, const PlotOptions& opt, const std::string& outSvg,
                     Error& error);

// Scan picture from the scan's three outputs (PREFIX.hotspots.bed,
// PREFIX.background.bedGraph, PREFIX.windows.tsv, columns located by
// their header names): one panel per chromosome (in the order the windows
// table lists them) with the background as steps, the hotspots as bars
// labelled with their gains (and p-values when the BED has them), a gain
// track below, window seams, and failed windows shaded with their reason
// as the shaded element's <title>. Safe to call from any thread; it prints
// nothing.
bool RenderScanSvg(const std::string& bed, const std::string& bedGraph,
                   const std::string& windowsTsv, const PlotOptions& opt, std::string& svg,
                   Error& error);
bool PlotScanFiles(const std::string& bed, const std::string& bedGraph,
                   const std::string& windowsTsv, const PlotOptions& opt,
                   const std::string& outSvg, Error& error);
// The same for the files PREFIX.hotspots.bed, PREFIX.background.bedGraph
// and PREFIX.windows.tsv, writing PREFIX.svg: what the scan's --plot calls
// once it has written its three files.
bool PlotScanPrefix(const std::string& prefix, const PlotOptions& opt, Error& error);

// Writes the SVG file svg as the PNG file png with rsvg-convert (found on
// PATH, run without a shell), rendering to a temporary file in png's folder
// and renaming it over png. When rsvg-convert is not installed the error
// says to install Debian's librsvg2-bin.
bool RenderPng(const std::string& svg, const std::string& png, Error& error);
// The rsvg-convert program on PATH, or "" when there is none.
std::string FindRsvgConvert();

// The text with control characters (escape sequences, line ends quoted
// from input files) shown as '?', fit for one line on a terminal. Every
// error these functions return has been through it.
std::string PrintableLine(const std::string& text);
// The record with PrintableLine applied to each of its fields.
Error PrintableError(Error e);

}  // namespace qz
