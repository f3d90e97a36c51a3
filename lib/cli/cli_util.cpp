/*
 * Turns a program's argument list into stored settings, driven by a table of option records.
 * ReadOptions splits each word into a name and a value and finds the record; Store then parses the
 * value, checks it and calls the record's callback, so settings change while the line is still
 * being read. What was given is also kept by record address, because required options and mode
 * rules can be judged only after the last word. Problems leave through fail as exceptions, which
 * ToolMain turns into an exit status. The usage text and the option listing are generated from the
 * same records.
 */
#include "cli_util.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <limits>
#include <map>

#include "parse_util.h"

namespace qz {

namespace {

// The message with every "{}" replaced by the value.
std::string Fill(const std::string& text, const std::string& value) {
  // The inserted value is not scanned again, so a value that itself contains "{}" appears as
  // typed. At a match the extra increment steps over the closing brace.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "{}") == 0) {
      out += value;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A bound as the messages write it: whole numbers in full ("100000"), others
// in their shortest form.
std::string Number(double x, bool whole) {
  // The 1e15 limit keeps the cast within long long and exact for whole reals: 100000.0 prints as
  // "100000", while 0.5 and 1e20 go to format_number.
  if (whole || (x == std::floor(x) && std::fabs(x) < 1e15)) return std::to_string(static_cast<long long>(x));
  return format_number(x);
}

// The message of a value outside the range, from the range: "-n must lie in
// 2..10", "--missing must lie in [0, 1)", "--threads must be at least 1",
// "--rho must be >= 0".
std::string RangeText(const ToolOption& option, const NumberRange& o) {
  // Called only for a range that has refused a value, hence one with at least one bound. The two
  // last returns can therefore rely on hi being set once both cases with a lower bound are ruled
  // out.
  const bool whole = option.kind == OptionKind::kInt;
  const std::string n = option.name();
  if (o.hasLo && o.hasHi) {
    if (whole) return n + " must lie in " + Number(o.lo, true) + ".." + Number(o.hi, true);
    return n + " must lie in " + (o.loOpen ? "(" : "[") + Number(o.lo, false) + ", " + Number(o.hi, false) +
           (o.hiOpen ? ")" : "]");
  }
  if (o.hasLo) {
    if (whole) return n + " must be at least " + Number(o.lo, true);
    return n + " must be " + (o.loOpen ? "> " : ">= ") + Number(o.lo, false);
  }
  if (whole) return n + " must be at most " + Number(o.hi, true);
  return n + " must be " + (o.hiOpen ? "< " : "<= ") + Number(o.hi, false);
}

// Separators depend on the position: one choice gives "'a'", two give "'a' or 'b'", three give
// "'a', 'b' or 'c'".
std::string ChoiceText(const ToolOption& o, const std::string& value) {
  std::string list;
  for (size_t k = 0; k < o.choices.size(); ++k)
    list += (k == 0 ? "" : k + 1 == o.choices.size() ? " or " : ", ") + ("'" + o.choices[k] + "'");
  return o.name() + " must be " + list + ", not '" + value + "'";
}

// Marked noreturn because fail throws; callers rely on this to go on without a return or an else
// after a refusal.
[[noreturn]] void Refused(const ToolOption& o, const std::string& value, const std::string& text) {
  fail(OptionError(o.name(), value, text));
}

// The words of parse_util for a value that does not read.
[[noreturn]] void Unreadable(const ToolOption& o, const std::string& value, const char* what) {
  // The option's own refuse text takes precedence even for a value that is not a number at all;
  // only without it is the generic wording joined to the name by a colon.
  if (!o.refuse.empty()) Refused(o, value, Fill(o.refuse, value));
  fail(OptionError(o.name(), value, "'" + value + "' is not " + what, Error::Join::kColon));
}

// The comparison is exact, and NaN equals nothing, so a flag or text, whose number is NaN, never
// counts as unset here.
bool IsUnset(const ToolOption& o, long double x) { return o.hasUnset && x == o.unset; }

// The unset value passes even when the range excludes it: with Min(1) and Unset(0), 0 is accepted
// and -1 refused. The message is chosen in the order refuse, outside, then text generated from the
// range.
void CheckRange(const ToolOption& o, const std::string& value, long double x) {
  if (o.range.Holds(x) || IsUnset(o, x)) return;
  if (!o.refuse.empty()) Refused(o, value, Fill(o.refuse, value));
  Refused(o, value, o.outside.empty() ? RangeText(o, o.range) : Fill(o.outside, value));
}

// Reads, checks and stores one value; returns it as a number (NaN for a flag
// or a text).
long double Store(const ToolOption& o, const std::string& value) {
  // In every branch the checks come before the callback, so a refused value never reaches the
  // caller's variable. Values of earlier options on the line have already been stored by then.
  const long double none = std::numeric_limits<long double>::quiet_NaN();
  switch (o.kind) {
    case OptionKind::kFlag:
      if (o.onFlag) o.onFlag();
      return none;
    case OptionKind::kInt: {
      // Seeds have their own path because the upper half of the unsigned 64-bit range does not fit
      // the long long that onInt takes.
      if (o.onSeed) {
        // strtoull reports overflow only through errno and does not clear it on success, so a
        // stale ERANGE would refuse a good value.
        errno = 0;
        char* end = nullptr;
        const unsigned long long v = std::strtoull(value.c_str(), &end, 10);
        // strtoull accepts a minus sign and wraps, so "-1" would become 18446744073709551615
        // without the sign test. The empty test is needed because an empty string also leaves end
        // at the terminator.
        if (value.empty() || value[0] == '-' || *end != '\0' || errno == ERANGE)
          Unreadable(o, value, "a non-negative integer");
        CheckRange(o, value, static_cast<long double>(v));
        o.onSeed(v);
        return static_cast<long double>(v);
      }
      long long v = 0;
      if (!read_whole(value, v)) Unreadable(o, value, "an integer");
      CheckRange(o, value, static_cast<long double>(v));
      o.onInt(v);
      return static_cast<long double>(v);
    }
    case OptionKind::kReal: {
      errno = 0;
      char* end = nullptr;
      const double v = std::strtod(value.c_str(), &end);
      // strtod also reads "inf" and "nan", which isfinite turns away; "1e999" is caught by ERANGE,
      // and "3x" by the character left at end.
      if (value.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
        Unreadable(o, value, "a number");
      CheckRange(o, value, v);
      o.onReal(v);
      return v;
    }
    case OptionKind::kChoice: {
      bool known = false;
      // The match is exact, upper and lower case included; abbreviations are not accepted.
      for (const std::string& c : o.choices) known = known || c == value;
      if (!known) Refused(o, value, !o.refuse.empty() ? Fill(o.refuse, value) : ChoiceText(o, value));
      o.onText(value);
      return none;
    }
    case OptionKind::kText:
      if (o.accept && !o.accept(value))
        Refused(o, value, Fill(!o.refuse.empty() ? o.refuse : o.outside, value));
      if (o.onText) o.onText(value);
      return none;
  }
  return none;
}

// An option as the command line last gave it.
struct Given {
  // The text is kept beside the number so that later messages can quote the value as it was typed.
  std::string value;
  long double number;
};

// Whether the option given counts for the mode rules: not its unset value,
// nor an empty text.
bool Counts(const ToolOption& o, const Given& g) {
  // A flag or a choice has the number NaN, which is never the unset value, so giving one always
  // counts.
  if (o.kind == OptionKind::kText) return !g.value.empty();
  return !IsUnset(o, g.number);
}

bool Has(const std::vector<std::string>& list, const std::string& word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// The mode rules of a table that has modes: exactly one chosen, every option
// given belonging to it, its ranges holding. Returns the mode ("" without modes).
std::string CheckModes(const OptionTable& table, const std::map<const ToolOption*, Given>& given) {
  // Walks the table rather than the map: the map is ordered by address, while table order makes
  // the first error reported the same whatever the order on the command line.
  bool hasModes = false;
  std::vector<std::string> chosen;
  for (const ToolOption& o : table.options) {
    if (o.selects.empty()) continue;
    hasModes = true;
    const auto g = given.find(&o);
    // Two options that select the same mode add it once, so giving both is still one choice.
    if (g != given.end() && Counts(o, g->second) && !Has(chosen, o.selects)) chosen.push_back(o.selects);
  }
  if (!hasModes) return "";
  if (chosen.size() != 1) fail(TextError(table.oneMode));
  const std::string& mode = chosen[0];
  for (const ToolOption& o : table.options) {
    const auto g = given.find(&o);
    // An option with an empty belongs message is let through in a foreign mode: its value has
    // already been stored, and no error is raised.
    if (g == given.end() || o.modes.empty() || o.belongs.empty() || Has(o.modes, mode)) continue;
    if (Counts(o, g->second)) fail(OptionError(o.name(), g->second.value, o.belongs));
  }
  for (const ToolOption& o : table.options) {
    const auto g = given.find(&o);
    if (g == given.end() || IsUnset(o, g->second.number)) continue;
    for (const ModeRange& r : o.modeRanges) {
      // Ranges of other modes are skipped. An option may list several ranges for the chosen mode;
      // each must hold, and the first that fails supplies the message.
      if (!Has(r.modes, mode) || r.range.Holds(g->second.number)) continue;
      const std::string& value = g->second.value;
      if (!o.refuse.empty()) Refused(o, value, Fill(o.refuse, value));
      Refused(o, value, r.outside.empty() ? RangeText(o, r.range) : Fill(r.outside, value));
    }
  }
  return mode;
}

// Appends text wrapped at 80 columns, every line after the first (and the
// first when it starts on a line of its own) indented to column.
void Wrap(std::string& out, size_t at, const std::string& text, size_t column) {
  // Words are placed greedily, and pos follows the column reached. Runs of spaces collapse to one,
  // while a newline in the text forces a break followed by the indent.
  const size_t width = 80;
  size_t pos = at;
  size_t i = 0;
  bool fresh = true;  // nothing on the line yet
  while (i <= text.size()) {
    if (i == text.size() || text[i] == '\n') {
      if (i == text.size()) break;
      out += "\n" + std::string(column, ' ');
      pos = column;
      fresh = true;
      ++i;
      continue;
    }
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    size_t end = text.find_first_of(" \n", i);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(i, end - i);
    // The 1 is the space before the word: from column 75 a word of 4 letters ends at 80 and stays,
    // one of 5 moves down. On a fresh line the test is skipped, so a word wider than the line is
    // written whole instead of leaving an empty line before it.
    if (!fresh && pos + 1 + word.size() > width) {
      out += "\n" + std::string(column, ' ');
      pos = column;
      fresh = true;
    }
    if (!fresh) {
      out += ' ';
      ++pos;
    }
    out += word;
    pos += word.size();
    fresh = false;
    i = end;
  }
  out += "\n";
}

// An option's entry, before what its value does.
ToolOption Entry(std::vector<std::string> names, OptionKind kind, const std::string& metavar) {
  ToolOption o;
  o.names = std::move(names);
  o.kind = kind;
  o.metavar = metavar;
  return o;
}

}  // namespace

// A flag made this way still calls the one-argument function, with an empty string, through a
// wrapper holding its own copy of f. Any check of a text value has to happen inside f, since no
// accept test is set.
ToolOption::ToolOption(std::vector<std::string> n, bool takesValue, std::function<void(const std::string&)> f)
    : names(std::move(n)), kind(takesValue ? OptionKind::kText : OptionKind::kFlag) {
  if (takesValue) {
    onText = std::move(f);
  } else {
    onFlag = [f]() { f(""); };
  }
}

std::string ToolOption::name() const {
  // For "-o", "--out" the result is "--out", whatever the order of the names; a nameless entry
  // gives an empty string.
  for (const std::string& n : names)
    if (n.compare(0, 2, "--") == 0) return n;
  return names.empty() ? std::string() : names[0];
}

bool NumberRange::Holds(long double x) const {
  // Written as a negated comparison so that NaN fails any bound that is present. A range without
  // bounds holds for everything, NaN included.
  if (hasLo && (loOpen ? !(x > lo) : !(x >= lo))) return false;
  if (hasHi && (hiOpen ? !(x < hi) : !(x <= hi))) return false;
  return true;
}

void ToolOption::set(const std::string& value) const { Store(*this, value); }

// The lambda keeps a reference, so target must outlive the option and every copy of it, including
// the copy in a table. The flag only ever sets true; the caller supplies the starting value.
ToolOption FlagOption(std::vector<std::string> names, bool& target) {
  return FlagOption(std::move(names), [&target]() { target = true; });
}

ToolOption FlagOption(std::vector<std::string> names, std::function<void()> f) {
  ToolOption o = Entry(std::move(names), OptionKind::kFlag, "");
  o.onFlag = std::move(f);
  return o;
}

ToolOption TextOption(std::vector<std::string> names, const std::string& metavar, std::string& target) {
  return TextOption(std::move(names), metavar, [&target](const std::string& v) { target = v; });
}

ToolOption TextOption(std::vector<std::string> names, const std::string& metavar,
                      std::function<void(const std::string&)> f) {
  ToolOption o = Entry(std::move(names), OptionKind::kText, metavar);
  o.onText = std::move(f);
  return o;
}

ToolOption IntOption(std::vector<std::string> names, const std::string& metavar, std::function<void(long long)> f) {
  ToolOption o = Entry(std::move(names), OptionKind::kInt, metavar);
  o.onInt = std::move(f);
  return o;
}

ToolOption SeedOption(std::vector<std::string> names, const std::string& metavar, unsigned long long& target) {
  // The empty onInt is never called for a seed: Store tests onSeed first and returns from that
  // path.
  ToolOption o = IntOption(std::move(names), metavar, [](long long) {});
  o.onSeed = [&target](unsigned long long v) { target = v; };
  return o;
}

// A separate overload because uint64_t is unsigned long on 64-bit Linux, and a reference to
// unsigned long long cannot bind to it.
ToolOption SeedOption(std::vector<std::string> names, const std::string& metavar, uint64_t& target) {
  ToolOption o = IntOption(std::move(names), metavar, [](long long) {});
  o.onSeed = [&target](unsigned long long v) { target = static_cast<uint64_t>(v); };
  return o;
}

ToolOption RealOption(std::vector<std::string> names, const std::string& metavar, std::function<void(double)> f) {
  ToolOption o = Entry(std::move(names), OptionKind::kReal, metavar);
  o.onReal = std::move(f);
  return o;
}

ToolOption RealOption(std::vector<std::string> names, const std::string& metavar, double& target) {
  return RealOption(std::move(names), metavar, [&target](double v) { target = v; });
}

ToolOption ChoiceOption(std::vector<std::string> names, const std::string& metavar, std::vector<std::string> choices,
                        std::function<void(const std::string&)> f) {
  ToolOption o = TextOption(std::move(names), metavar, std::move(f));
  // Starting from TextOption puts f in onText, the callback Store uses for choices too; changing
  // the kind then adds the membership test.
  o.kind = OptionKind::kChoice;
  o.choices = std::move(choices);
  return o;
}

ToolOption HelpOption() {
  // The handler is empty because ReadOptions acts on the action field and returns before Store
  // would be called.
  ToolOption o = FlagOption({"-h", "--help"}, []() {});
  o.action = ToolOption::Action::kHelp;
  o.help = "this text";
  return o;
}

ToolOption ListOption() {
  ToolOption o = FlagOption({"--list-options"}, []() {});
  o.action = ToolOption::Action::kList;
  o.help = "print every option, one a line: its name, 'value' or 'flag', and its kind, and stop";
  return o;
}

ToolOption Section(const std::string& title) {
  ToolOption o;
  o.left = title;
  // Section and Row both fill left; this flag is what makes Usage print the text alone, without
  // indent or help column.
  o.title = true;
  return o;
}

ToolOption Note(const std::string& text) {
  ToolOption o;
  o.help = text;
  return o;
}

ToolOption Row(const std::string& left, const std::string& help) {
  ToolOption o;
  o.left = left;
  o.help = help;
  return o;
}

std::string OptionTable::Usage() const {
  std::string out = head;
  const size_t col = static_cast<size_t>(column);
  for (const ToolOption& o : options) {
    // The order of these tests matters: titles and notes have no names and must be written before
    // the layout for options and rows, which assumes a left column.
    if (o.hidden) continue;
    if (o.title) {
      out += o.left + "\n";
      continue;
    }
    if (!o.isOption() && o.left.empty()) {  // a note
      // No newline is added, so a note must carry its own line ends, unlike a title.
      out += o.help;
      continue;
    }
    if (o.isOption() && o.help.empty()) continue;  // explained by a row or the head
    std::string left = o.left;
    if (left.empty()) {
      for (size_t k = 0; k < o.names.size(); ++k) left += (k ? ", " : "") + o.names[k];
      if (!o.metavar.empty()) left += " " + o.metavar;
    }
    out += "  " + left;
    size_t at = 2 + left.size();
    // At least two spaces must separate the columns. With column 20, a left part of 16 characters
    // reaches 18 and stays on the line; one of 17 reaches 19, and its help starts on the next
    // line.
    if (at + 2 > col) {
      out += "\n" + std::string(col, ' ');
    } else {
      out += std::string(col - at, ' ');
    }
    at = col;
    Wrap(out, at, o.help + (o.defaultText.empty() ? "" : " (default " + o.defaultText + ")"), col);
  }
  return out + tail;
}

void OptionTable::List(std::ostream& out) const {
  // Hidden options are listed too. The two flags record whether the table has its own help and
  // list entries, so that the built-in spellings are added only when it does not.
  bool help = false, list = false;
  for (const ToolOption& o : options) {
    help = help || o.action == ToolOption::Action::kHelp;
    list = list || o.action == ToolOption::Action::kList;
    for (const std::string& name : o.names)
      out << name << '\t' << (o.takesValue() ? "value" : "flag") << '\t' << o.group << '\n';
  }
  if (!help) out << "-h\tflag\t" << listGroup << "\n--help\tflag\t" << listGroup << '\n';
  if (!list) out << "--list-options\tflag\t" << listGroup << '\n';
}

// Returns the first exact match, so with a duplicated spelling the earlier entry wins. The pointer
// goes into options and stays valid only while that vector is unchanged.
const ToolOption* OptionTable::Find(const std::string& word) const {
  for (const ToolOption& o : options)
    for (const std::string& name : o.names)
      if (name == word) return &o;
  return nullptr;
}

bool ReadOptions(const OptionTable& table, int argc, char** argv, int first, int& status, std::string* mode) {
  if (argc <= first && table.empty == EmptyLine::kUsage) {
    std::cerr << table.Usage();
    status = 1;
    return false;
  }
  // Fallbacks for a table without these entries; one that the table defines itself is found first.
  static const ToolOption kHelp = HelpOption(), kList = ListOption();
  std::map<const ToolOption*, Given> given;
  for (int i = first; i < argc; ++i) {
    std::string word = argv[i];
    std::string value;
    bool inlineValue = false;
    // --name=value as well as --name value.
    const size_t eq = word.find('=');
    // Only long names are split, and at the first '=': "--map=a=b" gives the value "a=b", while
    // "-o=x" stays one word and is looked up whole.
    if (word.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      value = word.substr(eq + 1);
      word = word.substr(0, eq);
      inlineValue = true;
    }
    const ToolOption* o = table.Find(word);
    if (!o && kHelp.names[0] != word && kHelp.names[1] != word && kList.names[0] != word) {
      // A word that is no option, whole as given.
      if (table.positional && table.positional(argv[i])) continue;
      fail(OptionError("", word, "unknown option '" + word + "'" + table.unknownFor + " (see --help)"));
    }
    if (!o) o = word == kList.names[0] ? &kList : &kHelp;
    // --help and --list-options take whatever follows them.
    if (o->action == ToolOption::Action::kHelp) {
      // Stops at once, before the required and mode checks, so help works on an incomplete line.
      // An error in an earlier word is still reported first.
      std::cout << table.Usage();
      status = 0;
      return false;
    }
    if (o->action == ToolOption::Action::kList) {
      table.List(std::cout);
      status = 0;
      return false;
    }
    if (!o->takesValue() && inlineValue) fail(OptionError(word, value, "option " + word + " takes no value"));
    if (o->takesValue() && !inlineValue) {
      if (i + 1 >= argc) fail(OptionError(word, "", "option " + word + " needs a value"));
      // The next word is taken whatever it looks like, so "-n -5" passes "-5" as the value. The
      // increment keeps it from being read as an option in turn.
      value = argv[++i];
    }
    // A repeated option is checked and stored each time, its callback included; the map keeps only
    // the last value for the rules below.
    given[o] = Given{value, Store(*o, value)};
  }
  for (const ToolOption& o : table.options)
    if (!o.required.empty() && !given.count(&o)) fail(OptionError(o.name(), "", o.required));
  const std::string chosen = CheckModes(table, given);
  if (mode) *mode = chosen;
  return true;
}

bool ReadToolOptions(int argc, char** argv, const std::vector<ToolOption>& options, const char* usage, int& status,
                     EmptyLine empty, const std::function<bool(const std::string&)>& positional) {
  OptionTable table;
  // The ready-made usage text becomes the head. Options without help add no lines to it, so it
  // prints as passed in unless an entry brings its own help.
  table.head = usage;
  table.options = options;
  table.empty = empty;
  table.positional = positional;
  return ReadOptions(table, argc, argv, 1, status);
}

int ToolMain(const char* program, const std::function<int()>& run) {
  try {
    return run();
  } catch (const ToolError& e) {
    return ReportError(program, e.error());
  } catch (const std::exception& e) {
    return ReportError(program, TextError(e.what()));
  }
}

}  // namespace qz
