/*
 * Checks the map between physical position in kb and cumulative genetic position, the refusal of
 * bad hotspots, and hotspot text and files. Refusals are tested twice: first by a fragment of the
 * message, then as whole records through ExpectRecord. The tests that read a file write their own
 * scratch copy, pass its path to read_hotspot_file and remove it last.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>
#include <fstream>

#include "fail.h"
#include "recomb_map.h"
#include "refusal_cases.h"

namespace qz {
namespace {

TEST(RecombMap, GeneticAndPhysicalAreInversesAcrossPieces) {
  // Background 0.5/kb, a hotspot of 20/kb on [10, 12], a cold stretch of 0/kb on [30, 40].
  RecombMap m(50, 0.5, {{30, 40, 0.0}, {10, 12, 20.0}});
  // A hotspot's rate replaces the background: 10 x 0.5 = 5, then 2 x 20 = 40 more gives 45. The
  // hotspots are passed out of order, so the sums also need the map to place them by position.
  EXPECT_DOUBLE_EQ(m.genetic(10), 5.0);
  EXPECT_DOUBLE_EQ(m.genetic(12), 45.0);
  // The 18 kb from 12 to 30 add 9, and the cold stretch adds nothing, so 35 still reads 54.
  EXPECT_DOUBLE_EQ(m.genetic(35), 45.0 + 9.0);
  EXPECT_DOUBLE_EQ(m.total(), 45.0 + 9.0 + 5.0);
  // No point lies in [30, 40]: all of it shares the genetic position 54, so it has no single
  // inverse.
  for (double x : {0.3, 9.99, 10.5, 11.9, 20.0, 45.0, 49.9}) EXPECT_NEAR(m.physical(m.genetic(x)), x, 1e-9) << x;
  // No genetic position maps into the cold stretch.
  EXPECT_NEAR(m.physical(54.0 - 1e-9), 30.0, 1e-6);
  EXPECT_NEAR(m.physical(54.0 + 1e-9), 40.0, 1e-6);
}

TEST(RecombMap, RejectsBadHotspots) {
  struct Case {
    std::vector<Hotspot> hs;
    // A fragment of the message, so a case refused for another reason fails.
    const char* needle;
  } cases[] = {
      {{{5, 4, 1}}, "no positive width"},
      {{{-1, 4, 1}}, "outside"},
      {{{45, 51, 1}}, "outside"},
      {{{5, 8, -1}}, "negative rate"},
      {{{5, 8, 1}, {7, 9, 1}}, "overlaps"},
  };
  for (const Case& c : cases) {
    try {
      RecombMap m(50, 0.5, c.hs);
      ADD_FAILURE() << "accepted " << c.needle;
    } catch (const ToolError& e) {
      EXPECT_NE(std::string(e.what()).find(c.needle), std::string::npos) << e.what();
    }
  }
}

TEST(RecombMap, HotspotTextAndFilesRoundTrip) {
  std::vector<Hotspot> hs = {{11.5, 13.5, 10.0}, {36.5, 38.5, 12.25}};
  std::string text = format_hotspots(hs);
  EXPECT_EQ(text, "11.500\t13.500\t10.0\n36.500\t38.500\t12.25\n");
  // The process id keeps test processes running at once off each other's file.
  std::string path = testing::TempDir() + "qz_map_" + std::to_string(getpid()) + ".txt";
  // The unnamed stream closes at the end of the statement, so the text is on disk before it is
  // read.
  std::ofstream(path) << "# start end rate\n\n" << text;
  std::vector<Hotspot> back = read_hotspot_file(path);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_DOUBLE_EQ(back[1].start, 36.5);
  EXPECT_DOUBLE_EQ(back[1].rate, 12.25);
  Hotspot h = parse_hotspot("29,31,40");
  EXPECT_DOUBLE_EQ(h.end, 31);
  EXPECT_THROW(parse_hotspot("29,31"), ToolError);
  EXPECT_THROW(parse_hotspot("29,x,4"), ToolError);
  // Reopening truncates the file; its second line lacks a rate.
  std::ofstream(path) << "1 2 3\n4 5\n";
  try {
    read_hotspot_file(path);
    ADD_FAILURE() << "accepted a short line";
  } catch (const ToolError& e) {
    EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
  }
  std::remove(path.c_str());
}

// A refused hotspot, hotspot text or map-file field carries what it knows in
// its record: the map file, the hotspot or field at fault and the token
// refused; its line is the one printed.
TEST(RecombMap, RefusalsCarryTheirFileHotspotAndToken) {
  const std::string path = testing::TempDir() + "qz_map_fields_" + std::to_string(getpid()) + ".txt";
  std::ofstream(path) << "1 2 3\n4 x 5\n";
  // One lambda holds path by reference and reads the file only when ExpectRecord calls it, so the
  // file must outlive the loop.
  const qz_test::Refusal cases[] = {
      {[]() { RecombMap(50, 0.5, {{45, 51, 1}}); }, "hotspot 45.000-51.000 lies outside the region 0-50.000000 kb", "",
       "hotspot 45.000-51.000", ""},
      {[]() { RecombMap(50, 0.5, {{5, 8, 1}, {7, 9, 1}}); }, "hotspot 7.000-9.000 overlaps the hotspot before it", "",
       "hotspot 7.000-9.000", ""},
      {[]() { parse_hotspot("29,31"); }, "hotspot '29,31' must be START,END,RATE", "", "", "29,31"},
      {[]() { parse_hotspot("29,x,4"); }, "hotspot end in '29,x,4': 'x' is not a number", "",
       "hotspot end in '29,x,4'", "x"},
      {[&path]() { read_hotspot_file(path); }, path + " line 2 end: 'x' is not a number", path, "line 2 end", "x"},
      {[]() { read_hotspot_file("/nonexistent/map.txt"); }, "cannot open map file '/nonexistent/map.txt'",
       "/nonexistent/map.txt", "", "/nonexistent/map.txt"},
  };
  for (const qz_test::Refusal& c : cases) qz_test::ExpectRecord(c);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace qz
