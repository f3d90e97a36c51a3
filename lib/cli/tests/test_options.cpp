// The option table and the error record: values checked against their
// ranges and choices with the programs' words, the forms of a command line
// (--name value, --name=value, flags, words that are no option), required
// options, the generated usage text and listing, and the one line an error
// record prints as.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_util.h"
#include "fail.h"
#include "parse_util.h"

namespace qz {
namespace {

// Parses words (argv[1..]) through the table; the message of the ToolError it
// throws, or "" when it throws none.
std::string Parse(const OptionTable& table, std::vector<std::string> words, int* status = nullptr,
                  Error* error = nullptr) {
  words.insert(words.begin(), "prog");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  int s = -1;
  try {
    const bool goOn = ReadOptions(table, static_cast<int>(argv.size()), argv.data(), 1, s);
    if (status) *status = goOn ? -1 : s;
  } catch (const ToolError& e) {
    if (error) *error = e.error();
    return e.what();
  }
  return "";
}

TEST(OptionTable, ValuesAreCheckedAgainstTheirRangesInTheProgramsWords) {
  long long n = 0, decimals = 2, threads = 1;
  double rate = 0, fraction = 0, maf = 0, ne = 0;
  unsigned long long seed = 0;
  std::string mode, chrom;
  OptionTable t;
  t.options = {
      IntOption({"-n"}, "N", n).Min(2).Max(100).Outside("-n must be a number of haplotypes from 2 to 100"),
      IntOption({"--decimals"}, "D", decimals).Min(0).Max(12),
      IntOption({"--threads"}, "T", threads).Min(1),
      RealOption({"--rate"}, "R", rate).Min(0),
      RealOption({"--missing"}, "F", fraction).Min(0).Below(1),
      RealOption({"-F"}, "MAF", maf).Below(0.5).Refuse("-F must be a number below 0.5, not '{}'"),
      RealOption({"--ne"}, "NE", ne).Above(0).Max(1e5),
      SeedOption({"--seed"}, "S", seed),
      ChoiceOption({"--mode"}, "M", {"refit", "search", "both"}, [&](const std::string& v) { mode = v; }),
      TextOption({"--chrom"}, "NAME", chrom)
          .Accept([](const std::string& v) { return v.find(':') == std::string::npos; })
          .Refuse("--chrom must be a name without ':', not '{}'"),
  };
  struct Case {
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {{"-n", "1"}, "-n must be a number of haplotypes from 2 to 100"},
      {{"-n", "101"}, "-n must be a number of haplotypes from 2 to 100"},
      {{"-n", "x"}, "-n: 'x' is not an integer"},
      {{"-n", "2.5"}, "-n: '2.5' is not an integer"},
      {{"-n", "99999999999999999999"}, "-n: '99999999999999999999' is not an integer"},
      {{"--decimals", "13"}, "--decimals must lie in 0..12"},
      {{"--threads", "0"}, "--threads must be at least 1"},
      {{"--rate", "-0.5"}, "--rate must be >= 0"},
      {{"--rate", "nan"}, "--rate: 'nan' is not a number"},
      {{"--rate", "1e999"}, "--rate: '1e999' is not a number"},
      {{"--missing", "1"}, "--missing must lie in [0, 1)"},
      {{"--ne", "0"}, "--ne must lie in (0, 100000]"},
      // One message for every refusal: a value that does not read as well.
      {{"-F", "0.5"}, "-F must be a number below 0.5, not '0.5'"},
      {{"-F", "half"}, "-F must be a number below 0.5, not 'half'"},
      {{"--seed", "-1"}, "--seed: '-1' is not a non-negative integer"},
      {{"--seed", "18446744073709551616"}, "--seed: '18446744073709551616' is not a non-negative integer"},
      {{"--mode", "fast"}, "--mode must be 'refit', 'search' or 'both', not 'fast'"},
      {{"--chrom", "a:b"}, "--chrom must be a name without ':', not 'a:b'"},
      // The command line's own forms.
      {{"--bogus"}, "unknown option '--bogus' (see --help)"},
      {{"--bogus=3"}, "unknown option '--bogus' (see --help)"},
      {{"word"}, "unknown option 'word' (see --help)"},
      {{"-n"}, "option -n needs a value"},
      {{"--decimals=x"}, "--decimals: 'x' is not an integer"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(t, c.words), c.message) << c.words[0];
  // Values inside their ranges are stored, the ends of closed ranges too.
  EXPECT_EQ(Parse(t, {"-n", "100", "--decimals=0", "--threads", "7", "--missing", "0", "-F", "-1", "--ne", "1e5",
                      "--seed", "18446744073709551615", "--mode", "both", "--chrom", "chr1"}),
            "");
  EXPECT_EQ(n, 100);
  EXPECT_EQ(decimals, 0);
  EXPECT_EQ(threads, 7);
  EXPECT_EQ(maf, -1);
  EXPECT_EQ(ne, 1e5);
  EXPECT_EQ(seed, 18446744073709551615ULL);
  EXPECT_EQ(mode, "both");
  EXPECT_EQ(chrom, "chr1");
  // The record keeps the option and the value refused.
  Error e;
  Parse(t, {"--threads", "0"}, nullptr, &e);
  EXPECT_EQ(e.place, "--threads");
  EXPECT_EQ(e.token, "0");
  EXPECT_EQ(e.file, "");
}

TEST(OptionTable, FlagsWordsAndRequiredOptions) {
  bool quiet = false;
  std::string out;
  std::vector<std::string> parts;
  OptionTable t;
  t.options = {
      FlagOption({"-q", "--quiet"}, quiet),
      TextOption({"-o", "--out"}, "FILE", out).Required("-o FILE is required"),
  };
  t.unknownFor = " for scan";
  EXPECT_EQ(Parse(t, {"--quiet=yes", "-o", "x"}), "option --quiet takes no value");
  EXPECT_EQ(Parse(t, {"-q"}), "-o FILE is required");
  EXPECT_EQ(Parse(t, {"--bogus"}), "unknown option '--bogus' for scan (see --help)");
  EXPECT_EQ(Parse(t, {"-q", "--out=a=b"}), "");
  EXPECT_TRUE(quiet);
  EXPECT_EQ(out, "a=b");
  // Words that are no option go to positional, which may refuse them.
  t.positional = [&](const std::string& w) {
    if (w.empty() || w[0] == '-') return false;
    parts.push_back(w);
    return true;
  };
  EXPECT_EQ(Parse(t, {"p1", "-o", "x", "p2"}), "");
  EXPECT_EQ(parts, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_EQ(Parse(t, {"-o", "x", "-z"}), "unknown option '-z' for scan (see --help)");
  // --help and --list-options end the run with status 0 wherever they stand,
  // whatever follows them; an empty command line shows the usage, status 1.
  int status = -1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(Parse(t, {"--list-options", "--bogus"}, &status), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "-q\tflag\t\n--quiet\tflag\t\n-o\tvalue\t\n--out\tvalue\t\n-h\tflag\tconsole\n--help\tflag\tconsole\n"
            "--list-options\tflag\tconsole\n");
  EXPECT_EQ(status, 0);
  t.head = "usage: prog\n";
  testing::internal::CaptureStdout();
  EXPECT_EQ(Parse(t, {"--help=x"}, &status), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "usage: prog\n");
  EXPECT_EQ(status, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Parse(t, {}, &status), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "usage: prog\n");
  EXPECT_EQ(status, 1);
}

// A program with modes: each mode's options and ranges, checked once the
// command line is read whatever the order of its words; an option of other
// modes is refused or ignored as the table says; the unset value and an empty
// text count as left out.
TEST(OptionTable, ModesChooseTheOptionsTakenAndTheRangesThatHold) {
  bool fit = false, guess = false;
  std::string from, report;
  long long n = 0, rates = 100, bits = 0, height = 0;
  double maxRate = 101;
  OptionTable t;
  t.oneMode = "give exactly one of --fit, --from FILE and --guess";
  t.options = {
      FlagOption({"--fit"}, fit).Selects("fit"),
      TextOption({"--from"}, "FILE", from).Selects("from"),
      FlagOption({"--guess"}, guess).Selects("guess"),
      IntOption({"--rates"}, "K", rates).RangeIn({"fit", "guess"}, NumberRange().Min(2).Max(10000)),
      RealOption({"--max-rate"}, "R", maxRate)
          .RangeIn({"fit"}, NumberRange().Above(0).Max(1e5))
          .RangeIn({"guess"}, NumberRange().Above(0), "--max-rate must be positive, not {}"),
      IntOption({"--bits"}, "B", bits)
          .Unset(0)
          .In({"fit"}, "--bits belongs to --fit")
          .RangeIn({"fit"}, NumberRange().Min(64).Max(4096)),
      TextOption({"--report"}, "FILE", report).In({"guess"}, "--report belongs to --guess"),
      IntOption({"-n"}, "N", n).Min(2).RangeIn({"guess"}, NumberRange().Max(20),
                                                 "--guess handles at most 20 haplotypes"),
      IntOption({"--height"}, "H", height).Min(240).Max(10000).Unset(0),
  };
  struct Case {
    std::vector<std::string> words;
    std::string message;  // "" when the command line is taken
    std::string mode;
  } cases[] = {
      {{"-n", "5"}, "give exactly one of --fit, --from FILE and --guess", ""},
      {{"--fit", "--guess"}, "give exactly one of --fit, --from FILE and --guess", ""},
      {{"--fit", "--from", "t.txt"}, "give exactly one of --fit, --from FILE and --guess", ""},
      {{"--from", "", "-n", "5"}, "give exactly one of --fit, --from FILE and --guess", ""},
      {{"--fit", "--fit"}, "", "fit"},
      // Ranges of the mode chosen, the mode flag before or after the value.
      {{"--rates", "1", "--fit"}, "--rates must lie in 2..10000", ""},
      {{"--guess", "--rates", "10001"}, "--rates must lie in 2..10000", ""},
      {{"--fit", "--max-rate", "100001"}, "--max-rate must lie in (0, 100000]", ""},
      {{"--guess", "--max-rate", "100001"}, "", "guess"},
      {{"--max-rate", "-1", "--guess"}, "--max-rate must be positive, not -1", ""},
      {{"--fit", "--bits", "63"}, "--bits must lie in 64..4096", ""},
      {{"--fit", "--bits", "0"}, "", "fit"},
      {{"--guess", "-n", "21"}, "--guess handles at most 20 haplotypes", ""},
      {{"--fit", "-n", "21"}, "", "fit"},
      // The mode's range checks the last value given.
      {{"--fit", "--rates", "1", "--rates", "5"}, "", "fit"},
      // The range of every mode is still checked as the value is read.
      {{"--from", "t.txt", "-n", "1"}, "-n must be at least 2", ""},
      // Options of other modes: refused with the table's words, or ignored.
      {{"--guess", "--bits", "100"}, "--bits belongs to --fit", ""},
      {{"--from", "t.txt", "--bits", "100"}, "--bits belongs to --fit", ""},
      {{"--from", "t.txt", "--bits", "0"}, "", "from"},
      {{"--fit", "--report", "r.txt"}, "--report belongs to --guess", ""},
      {{"--fit", "--report", ""}, "", "fit"},
      {{"--from", "t.txt", "--rates", "1", "--max-rate", "0"}, "", "from"},
      // The unset value outside the range of every mode.
      {{"--fit", "--height", "0"}, "", "fit"},
      {{"--fit", "--height", "1"}, "--height must lie in 240..10000", ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "prog");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    int status = -1;
    std::string mode = "unset", message;
    try {
      EXPECT_TRUE(ReadOptions(t, static_cast<int>(argv.size()), argv.data(), 1, status, &mode)) << line;
    } catch (const ToolError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message) << line;
    if (c.message.empty()) {
      EXPECT_EQ(mode, c.mode) << line;
    }
  }
  // The record of a refused value names the option and the value.
  Error e;
  Parse(t, {"--guess", "--max-rate", "-2"}, nullptr, &e);
  EXPECT_EQ(e.place, "--max-rate");
  EXPECT_EQ(e.token, "-2");
  // A table without modes chooses none.
  OptionTable plain;
  plain.options = {IntOption({"-n"}, "N", n)};
  std::string words[] = {"prog", "-n", "3"};
  char* argv[] = {&words[0][0], &words[1][0], &words[2][0]};
  int status = -1;
  std::string mode = "unset";
  EXPECT_TRUE(ReadOptions(plain, 3, argv, 1, status, &mode));
  EXPECT_EQ(mode, "");
}

TEST(OptionTable, UsageIsMadeFromTheTable) {
  long long n = 0;
  bool hidden = false;
  std::string plan;
  OptionTable t;
  t.head = "usage: prog [options]\n";
  t.tail = "the end\n";
  t.column = 18;
  t.options = {
      Section("options:"),
      IntOption({"-n", "--number"}, "N", n)
          .Help("how many there are, a line long enough to be wrapped at the eightieth column of the terminal")
          .Default("3"),
      FlagOption({"--secret"}, hidden).Hidden().Help("not shown"),
      Row("--plan FILE --window ID", "one window"),
      TextOption({"--plan"}, "FILE", plan),
      Note("\nfree text\n"),
      TextOption({"--a-long-option-name"}, "VALUE", plan).Help("starts on a line of its own"),
  };
  EXPECT_EQ(t.Usage(),
            "usage: prog [options]\n"
            "options:\n"
            "  -n, --number N  how many there are, a line long enough to be wrapped at the\n"
            "                  eightieth column of the terminal (default 3)\n"
            "  --plan FILE --window ID\n"
            "                  one window\n"
            "\nfree text\n"
            "  --a-long-option-name VALUE\n"
            "                  starts on a line of its own\n"
            "the end\n");
}

TEST(ErrorRecord, FormatsAsTheOneLineOfEachShape) {
  EXPECT_EQ(FormatError(TextError("give a mode")), "give a mode");
  EXPECT_EQ(FormatError(FileError("a.txt", "cannot open it")), "a.txt: cannot open it");
  EXPECT_EQ(FormatError(LineError("r.txt", 2, "end: 'abc' is not a number", "abc")),
            "r.txt line 2: end: 'abc' is not a number");
  Error e = LineError("sizes.txt", 3, "the size '0' is not a positive number", "0");
  e.join = Error::Join::kColon;
  EXPECT_EQ(FormatError(e), "sizes.txt: line 3: the size '0' is not a positive number");
  EXPECT_EQ(FormatError(OptionError("--width", "wide", "'wide' is not an integer", Error::Join::kColon)),
            "--width: 'wide' is not an integer");
  EXPECT_EQ(FormatError(OptionError("-n", "1", "-n must be at least 2")), "-n must be at least 2");
  // A text that names its file is printed alone, the file still in the record.
  const Error named = NamedFileError("t.txt", "cannot open table 't.txt'");
  EXPECT_EQ(FormatError(named), "cannot open table 't.txt'");
  EXPECT_EQ(named.file, "t.txt");
  EXPECT_FALSE(named.empty());
  // ToolError carries the record; a plain line is its text.
  const ToolError thrown(e);
  EXPECT_EQ(std::string(thrown.what()), FormatError(e));
  EXPECT_EQ(thrown.error().token, "0");
  EXPECT_EQ(ToolError("plain").error().text, "plain");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReportError("prog", e), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "prog: sizes.txt: line 3: the size '0' is not a positive number\n");
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// The number readers take the whole token: a NUL byte inside it (which a
// C conversion stops at, as at the token's end) makes it no number.
TEST(NumberReaders, TakeTheWholeTokenOrNothing) {
  const std::string nul("1\0" "5", 3), nulOnly("\0.", 2);
  long long w = 7;
  double r = 7;
  for (const std::string& bad : {nul, nulOnly, std::string(""), std::string("1x")}) {
    EXPECT_FALSE(read_whole(bad, w)) << bad.size();
    EXPECT_FALSE(read_real(bad, r)) << bad.size();
    EXPECT_FALSE(read_finite(bad, r)) << bad.size();
    EXPECT_THROW(parse_seed(bad, "--seed"), ToolError) << bad.size();
  }
  EXPECT_EQ(w, 7);
  EXPECT_EQ(r, 7);
  EXPECT_TRUE(read_whole("-15", w));
  EXPECT_EQ(w, -15);
  EXPECT_TRUE(read_finite("2.5e3", r));
  EXPECT_EQ(r, 2500);
  EXPECT_FALSE(read_finite("1e999", r));
  EXPECT_EQ(parse_seed("18446744073709551615", "--seed"), 18446744073709551615ull);
}

}  // namespace
}  // namespace qz
