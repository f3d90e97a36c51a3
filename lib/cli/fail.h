// The error record of every program around the analysis: the file, the place
// in it, the token and what is wrong, formatted as one line; ToolError carries
// it, and each main prints it once (ReportError) and exits with status 1.
#pragma once

#include <stdexcept>
#include <string>

namespace qz {

// One failure. Every field but text may be empty:
//   file   the input or output file ("" for the command line);
//   place  where in it: "line 3", "record 2 (starting on line 4)", a region
//          "22:100-200", or the option "--width" of a command-line value;
//   token  the text found there that is refused, as given ("" when the
//          message names none); it is part of text wherever the message
//          shows it, and is kept apart for callers and tests;
//   text   what is wrong, in the words the program prints.
// `join` says how the place is printed: "FILE line 3: TEXT" (kBlank, the
// tables' and pictures' readers), "FILE: line 3: TEXT" (kColon), or inside
// text, which then names it itself ("--width must be ...": kInText); with
// kFileInText the text names the file as well ("cannot open table 'T'"),
// and the line is the text alone.
struct Error {
  enum class Join { kBlank, kColon, kInText, kFileInText };
  std::string file, place, token, text;
  Join join = Join::kBlank;

  bool empty() const { return file.empty() && place.empty() && text.empty(); }
};

// The one line of an error (without the program's name or a line end):
// "FILE PLACE: TEXT" (or "FILE: PLACE: TEXT"), "FILE: TEXT", "PLACE: TEXT"
// or "TEXT"; with kInText the place is left out ("FILE: TEXT" or "TEXT").
std::string FormatError(const Error& e);

// Errors of the common shapes.
Error TextError(const std::string& text);                                 // "TEXT"
Error FileError(const std::string& file, const std::string& text);        // "FILE: TEXT"
Error LineError(const std::string& file, long long line, const std::string& text,
                const std::string& token = "");                           // "FILE line N: TEXT"
// A file the text names itself: "TEXT" ("cannot write 'PATH': REASON"), the
// file kept as the record's file and its token (the path as given).
Error NamedFileError(const std::string& file, const std::string& text);
// A command-line value of an option: "OPTION: TEXT" (join kColon), or TEXT
// alone when it names the option itself (kInText, "--x must be ...").
Error OptionError(const std::string& option, const std::string& token, const std::string& text,
                  Error::Join join = Error::Join::kInText);

// What the libraries throw; what() is the formatted line.
class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& what) : ToolError(TextError(what)) {}
  explicit ToolError(const Error& e) : std::runtime_error(FormatError(e)), error_(e) {}
  const Error& error() const { return error_; }

 private:
  Error error_;
};

[[noreturn]] inline void fail(const std::string& what) { throw ToolError(what); }
[[noreturn]] inline void fail(const Error& e) { throw ToolError(e); }

// Prints "PROGRAM: LINE" on standard error, the one line of a failed run,
// and returns 1, the exit status of every failure.
int ReportError(const std::string& program, const Error& e);

}  // namespace qz
