/*
 * Builds error records through a few shape functions and turns a record into one printable line.
 * The shape functions fill in only the fields they are given and choose how the place is joined.
 * FormatError reads that choice later, so a caller can still change join before the record is
 * thrown or printed.
 */
#include "fail.h"

#include <iostream>

namespace qz {

std::string FormatError(const Error& e) {
  if (e.join == Error::Join::kFileInText) return e.text;
  std::string line = e.file;
  if (!e.place.empty() && e.join != Error::Join::kInText) {
    if (!line.empty()) line += e.join == Error::Join::kColon ? ": " : " ";
    line += e.place;
  }
  // With neither a file nor a printed place there is no prefix, so no stray ": " goes before the
  // text.
  if (line.empty()) return e.text;
  return line + ": " + e.text;
}

Error TextError(const std::string& text) {
  Error e;
  e.text = text;
  return e;
}

Error FileError(const std::string& file, const std::string& text) {
  Error e;
  e.file = file;
  e.text = text;
  return e;
}

Error NamedFileError(const std::string& file, const std::string& text) {
  Error e;
  e.file = file;
  e.token = file;
  e.text = text;
  e.join = Error::Join::kFileInText;
  return e;
}

Error LineError(const std::string& file, long long line, const std::string& text, const std::string& token) {
  Error e;
  e.file = file;
  e.place = "line " + std::to_string(line);
  e.token = token;
  e.text = text;
  return e;
}

Error OptionError(const std::string& option, const std::string& token, const std::string& text,
                  Error::Join join) {
  Error e;
  e.place = option;
  e.token = token;
  e.text = text;
  e.join = join;
  return e;
}

int ReportError(const std::string& program, const Error& e) {
  std::cerr << program << ": " << FormatError(e) << std::endl;
  return 1;
}

}  // namespace qz
