// The option table of every program's command line: each option's names,
// kind (flag, whole number, real number, text, choice), range or choices,
// default and help line in one record; the parser that checks every value
// against its range before any work, the usage text (--help) generated from
// the table, the listing of --list-options, and the main that prints a
// ToolError once and exits with status 1.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fail.h"

namespace qz {

enum class OptionKind { kFlag, kInt, kReal, kText, kChoice };

// One entry of a table. Most are options; an entry without names is a line
// of the usage text alone: a section title (Section), a free text (Note) or
// a row that explains several options together (Row).
struct ToolOption {
  std::vector<std::string> names;  // every spelling, "-o", "--out"
  OptionKind kind = OptionKind::kText;
  std::string metavar;             // the value's name in the usage ("FILE")
  // The range of a number: [lo, hi], either end open or absent.
  bool hasLo = false, hasHi = false, loOpen = false, hiOpen = false;
  double lo = 0, hi = 0;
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
  ToolOption& Min(double v) { hasLo = true, lo = v, loOpen = false; return *this; }
  ToolOption& Above(double v) { hasLo = true, lo = v, loOpen = true; return *this; }
  ToolOption& Max(double v) { hasHi = true, hi = v, hiOpen = false; return *this; }
  ToolOption& Below(double v) { hasHi = true, hi = v, hiOpen = true; return *this; }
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
// bare flags), then checks that every required option was given. -h and
// --help print the usage on standard output and --list-options the listing,
// ending the run with status 0 (the table holds them, or they are added).
// Returns true when the run goes on; otherwise status is the exit status.
// Throws ToolError for an unknown word, a missing value, a value outside its
// range or a missing option.
bool ReadOptions(const OptionTable& table, int argc, char** argv, int first, int& status);

// The earlier form: a table of options without help around a usage text.
bool ReadToolOptions(int argc, char** argv, const std::vector<ToolOption>& options,
                     const char* usage, int& status, EmptyLine empty = EmptyLine::kUsage,
                     const std::function<bool(const std::string&)>& positional = nullptr);

// The main of a program: the exit status of run, or 1 after printing the
// error it throws through ReportError.
int ToolMain(const char* program, const std::function<int()>& run);

}  // namespace qz
