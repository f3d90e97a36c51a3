// The LDhat text files beside the analysis's readers: Quenzar's results
// file read as Quenzar writes it (with or without a last line end, CRLF
// line ends too).
#include <gtest/gtest.h>

#include <string>

#include "ldhat_files.h"
#include "testutil.h"

TEST(Readers, ResultsFileAsQuenzarWritesIt) {
  TempDir dir;
  // No line end after the last line; a copy with CRLF line ends reads the same.
  const std::string text = "0\t0.034\t99.039\t0.015\t0.000\n1\t49.034\t51.034\t94.425\t53.983\n2\t24.034\t26.034\t150.000\t44.861";
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& body : {text, crlf, text + "\n"}) {
    const qz::RegionResults r = qz::ReadResultsFile(dir.File("res.txt", body));
    EXPECT_DOUBLE_EQ(r.firstKb, 0.034);
    EXPECT_DOUBLE_EQ(r.lastKb, 99.039);
    EXPECT_DOUBLE_EQ(r.background, 0.015);
    ASSERT_EQ(r.hotspots.size(), 2u);
    EXPECT_EQ(r.hotspots[1].index, 2);
    EXPECT_DOUBLE_EQ(r.hotspots[1].startKb, 24.034);
    EXPECT_DOUBLE_EQ(r.hotspots[1].rate, 150.0);
    EXPECT_DOUBLE_EQ(r.hotspots[0].gain, 53.983);
  }
}
