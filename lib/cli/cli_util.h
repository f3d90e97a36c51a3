// The option table of every program's command line: each option's names,
// kind (flag, whole number, real number, text, choice), range or choices,
// default and help line in one record; the parser that checks every value
// against its range before any work, the usage text (--help) generated from
// the table, the listing of --list-options, and the main that prints a
// ToolError once and exits with status 1. A program with modes (flags that
// choose what it does) marks them in the table too: the options each mode
// takes and the ranges that hold in some modes only, checked once the
// command line has been read.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fail.h"

namespace qz {

enum class OptionKind { kFlag, kInt, kReal, kText, kChoice };

// A number's range: [lo, hi], either end open or absent; Min/Max closed,
// Above/Below open.
struct NumberRange {
  bool hasLo = false, hasHi = false, loOpen = false, hiOpen = false;
  double lo = 0, hi = 0;

  bool Holds(long double x) const;
  NumberRange& Min(double v) { hasLo = true, lo = v, loOpen = false; return *this; }
  NumberRange& Above(double v) { hasLo = true, lo = v, loOpen = true; return *this; }
  NumberRange& Max(double v) { hasHi = true, hi = v, hiOpen = false; return *this; }
  NumberRange& Below(double v) { hasHi = true, hi = v, hiOpen = true; return *this; }
};

// A range that holds in some modes only: checked once the command line has
// chosen its mode, the value taken unchecked in the other modes. outside is
// the message ("{}" the value as given; "" generates it from the range).
struct ModeRange {
  std::vector<std::string> modes;
  NumberRange range;
  std::string outside;
};

// One entry of a table. Most are options; an entry without names is a line
// of the usage text alone: a section title (Section), a free text (Note) or
// a row that explains several options together (Row).
struct ToolOption {
  std::vector<std::string> names;  // every spelling, "-o", "--out"
  OptionKind kind = OptionKind::kText;
  std::string metavar;             // the value's name in the usage ("FILE")
  NumberRange range;                // of a number, checked as it is read
  // The value that leaves the option at its default ("--height 0"): taken
  // outside the ranges, and counted as not given by the mode rules.
  bool hasUnset = false;
  double unset = 0;
  std::vector<std::string> choices;  // kChoice
  std::string defaultText;           // the usage's "(default X)"; "" for none
  std::string help;                  // the explanation ('\n' breaks a line)
  std::string group;                 // the kind the listing gives it
  std::string left;                  // the usage's left column, when not NAMES METAVAR
  bool hidden = false;               // parsed and listed, not in the usage
  bool title = false;                // a section title (Section)
  // Messages, "{}" standing for the value as given: refused for any reason
  // (refuse), or only outside the range or choices (outside; a value that
  // does not read then gets the words of parse_util: "-n: 'x' is not an
  // integer"). "" generates the message from the range.
  std::string refuse, outside;
  // Given when the command line leaves the option out: the message.
  std::string required;
  std::function<bool(const std::string&)> accept;  // a text's own check
  // Modes. selects: the mode this option chooses when given (a flag, or a
  // text given a value that is not empty). modes: the modes it belongs to
  // (empty: every mode); given in another mode, belongs is the message, or
  // the option is ignored there when belongs is "". modeRanges: ranges of
  // some modes only.
  std::string selects;
  std::vector<std::string> modes;
  std::string belongs;
  std::vector<ModeRange> modeRanges;
  // What the value does, by kind (one is set).
  std::function<void()> onFlag;
  std::function<void(long long)> onInt;
  std::function<void(unsigned long long)> onSeed;  // kInt over 0 .. 2^64-1
  std::function<void(double)> onReal;
  std::function<void(const std::string&)> onText;  // kText, kChoice
  enum class Action { kStore, kHelp, kList } action = Action::kStore;

  ToolOption() = default;
  // A plain option of the earlier form: a flag (takesValue false, set("")
  // called) or a text whose set reads and checks it.
  ToolOption(std::vector<std::string> names, bool takesValue, std::function<void(const std::string&)> set);

  bool takesValue() const { return kind != OptionKind::kFlag; }
  bool isOption() const { return !names.empty(); }
  // The name messages use: the first long name ("--out"), else the first.
  std::string name() const;
  // Reads, checks and stores one value ("" for a flag); throws ToolError.
  void set(const std::string& value) const;

  // Builders of the table's text, chained on the option.
  ToolOption& Default(const std::string& text) { defaultText = text; return *this; }
  ToolOption& Help(const std::string& text) { help = text; return *this; }
  ToolOption& Group(const std::string& kind) { group = kind; return *this; }
  ToolOption& Left(const std::string& text) { left = text; return *this; }
  ToolOption& Hidden() { hidden = true; return *this; }
  ToolOption& Refuse(const std::string& text) { refuse = text; return *this; }
  ToolOption& Outside(const std::string& text) { outside = text; return *this; }
  ToolOption& Required(const std::string& text) { required = text; return *this; }
  ToolOption& Accept(std::function<bool(const std::string&)> f) { accept = std::move(f); return *this; }
  // The range: Min/Max closed, Above/Below open.
  ToolOption& Min(double v) { range.Min(v); return *this; }
  ToolOption& Above(double v) { range.Above(v); return *this; }
  ToolOption& Max(double v) { range.Max(v); return *this; }
  ToolOption& Below(double v) { range.Below(v); return *this; }
  ToolOption& Unset(double v) { hasUnset = true, unset = v; return *this; }
  // The modes.
  ToolOption& Selects(const std::string& mode) { selects = mode; return *this; }
  ToolOption& In(std::vector<std::string> only, const std::string& message) {
    modes = std::move(only), belongs = message;
    return *this;
  }
  ToolOption& RangeIn(std::vector<std::string> only, const NumberRange& r, const std::string& message = "") {
    modeRanges.push_back({std::move(only), r, message});
    return *this;
  }
};

// The entries.
ToolOption FlagOption(std::vector<std::string> names, bool& target);
ToolOption FlagOption(std::vector<std::string> names, std::function<void()> f);
ToolOption TextOption(std::vector<std::string> names, const std::string& metavar, std::string& target);
ToolOption TextOption(std::vector<std::string> names, const std::string& metavar,
                      std::function<void(const std::string&)> f);
ToolOption IntOption(std::vector<std::string> names, const std::string& metavar, std::function<void(long long)> f);
template <class T>
ToolOption IntOption(std::vector<std::string> names, const std::string& metavar, T& target) {
  return IntOption(std::move(names), metavar, [&target](long long v) { target = static_cast<T>(v); });
}
// A seed: a whole number from 0 to 2^64 - 1.
ToolOption SeedOption(std::vector<std::string> names, const std::string& metavar, unsigned long long& target);
ToolOption SeedOption(std::vector<std::string> names, const std::string& metavar, uint64_t& target);
ToolOption RealOption(std::vector<std::string> names, const std::string& metavar, std::function<void(double)> f);
ToolOption RealOption(std::vector<std::string> names, const std::string& metavar, double& target);
ToolOption ChoiceOption(std::vector<std::string> names, const std::string& metavar, std::vector<std::string> choices,
                        std::function<void(const std::string&)> f);
ToolOption HelpOption();  // -h, --help: the usage on standard output, status 0
ToolOption ListOption();  // --list-options: the listing on standard output, status 0
ToolOption Section(const std::string& title);             // a title line, verbatim
ToolOption Note(const std::string& text);                 // lines, verbatim
ToolOption Row(const std::string& left, const std::string& help);  // "  LEFT  HELP"

// How a command line without any word is taken.
enum class EmptyLine { kUsage, kDefaults };

struct OptionTable {
  std::string head;               // the usage's synopsis and description, verbatim
  std::vector<ToolOption> options;
  std::string tail;               // the usage's closing lines, verbatim
  int column = 20;                // where the explanations start
  std::string listGroup = "console";  // the kind of -h, --help and --list-options when the table adds them
  // The parse: an empty command line (kUsage: the usage on standard error,
  // status 1); a word that is no option goes to positional, when given,
  // which returns false to refuse it; unknownFor is added to the message
  // of an unknown option ("unknown option '--x'" + unknownFor + " (see --help)").
  EmptyLine empty = EmptyLine::kUsage;
  std::function<bool(const std::string&)> positional;
  std::string unknownFor;
  // With modes (options that Select one): the message when the command line
  // chooses none or more than one.
  std::string oneMode;

  // The usage text: head, then every entry that is not hidden (an option
  // as "  NAMES METAVAR" and its help from column on, wrapped to 80
  // columns, "(default X)" added), then tail.
  std::string Usage() const;
  // --list-options: one spelling a line, "NAME<TAB>value|flag<TAB>KIND".
  void List(std::ostream& out) const;
  // The option a word names, or null.
  const ToolOption* Find(const std::string& word) const;
};

// Reads argv[first..] through the table ("--name value", "--name=value" and
// bare flags), then checks that every required option was given, and in a
// table with modes that exactly one mode was chosen, that every option given
// belongs to it and that the mode's ranges hold, in the table's order. -h and
// --help print the usage on standard output and --list-options the listing,
// ending the run with status 0 (the table holds them, or they are added).
// Returns true when the run goes on; otherwise status is the exit status.
// Throws ToolError for an unknown word, a missing value, a value outside its
// range, a missing option or a broken mode rule. mode, when given, receives
// the mode chosen ("" in a table without modes).
bool ReadOptions(const OptionTable& table, int argc, char** argv, int first, int& status,
                 std::string* mode = nullptr);

// The earlier form: a table of options without help around a usage text.
bool ReadToolOptions(int argc, char** argv, const std::vector<ToolOption>& options,
                     const char* usage, int& status, EmptyLine empty = EmptyLine::kUsage,
                     const std::function<bool(const std::string&)>& positional = nullptr);

// The main of a program: the exit status of run, or 1 after printing the
// error it throws through ReportError.
int ToolMain(const char* program, const std::function<int()>& run);

}  // namespace qz
