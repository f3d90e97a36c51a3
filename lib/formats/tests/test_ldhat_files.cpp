// The LDhat text files beside the analysis's readers: Quenzar's results
// file read as Quenzar writes it (with or without a last line end, CRLF
// line ends too), and the failures of the analysis's quiet readers as error
// records.
#include <gtest/gtest.h>

#include <string>

#include "ldhat_files.h"
#include "readfile.h"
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

// A quiet reader's failure: the record names the file the line names (the
// sequence file, the locs file or the table), with the rest of the line as
// its text; its line is the one the string form gives.
TEST(Readers, QuietReadersFailuresNameTheirFile) {
  TempDir dir;
  const std::string sites = dir.File("sites.txt", "2 3 1\n>a\n010\n>b\n110\n");
  const std::string locs = dir.File("locs.txt", "3 10.000 L\n1.5\n2.5\n7\n");
  struct Case {
    std::string sites, locs;  // "": the good file
    bool inSites;             // the line names the sequence file, else the locs file
    std::string text;
  } cases[] = {
      {"2 3 1\n>a\n010\n>b\n11\n", "", true,
       "record 2 (starting on line 4), site 3 of 3 on line 6: found the end of the file where 0, 1, 2 or ? is "
       "expected"},
      {"x 3 1\n", "", true, "the sequence file's header: the number of sequences cannot be read (found 'x')"},
      {"", "3 10.000 L\n1.5\n0.5\n7\n", false,
       "SNP positions must not decrease: position 2 (0.5) is below position 1 (1.5)"},
      {"", "4 10.000 L\n1.5\n2.5\n7\n8\n", false, "the header lists 4 SNPs; the sequence file " + sites + " has 3 sites"},
      {"", "3 10.000 Q\n1.5\n2.5\n7\n", false, "the locs file's header must end in 'L', found 'Q'"},
  };
  for (const Case& c : cases) {
    const std::string s = c.sites.empty() ? sites : dir.File("bad_sites.txt", c.sites);
    const std::string l = c.locs.empty() ? locs : dir.File("bad_locs.txt", c.locs);
    Sequ raw;
    Loci loci;
    QuietFailure failure;
    EXPECT_FALSE(ReadDataFilesQuietly(s, l, "test", raw, loci, failure)) << c.text;
    const qz::Error e = qz::QuietReaderError(failure);
    EXPECT_EQ(e.file, c.inSites ? s : l) << c.text;
    EXPECT_EQ(e.text, c.text);
  }
  // The table's reader: a file that is no table.
  LikTable table;
  QuietFailure failure;
  EXPECT_FALSE(LoadLikTableQuietly(locs, "test", table, failure));
  EXPECT_EQ(failure.file, locs);
  EXPECT_EQ(qz::FormatError(qz::QuietReaderError(failure)),
            locs + ": not a lookup table: the header's third header value cannot be read (found '.000')");
}
