#include "report.h"

#include <cstdio>
#include <iostream>

void ReportError(const std::string& text) {
  std::cerr << "Quenzar: " << text << std::endl;
}

void ReportFileError(const std::string& file, const std::string& text) {
  std::cerr << "Quenzar: " << file << ": " << text << std::endl;
}

std::string ShowToken(const std::string& token) {
  std::string out;
  size_t shown = 0;
  for (unsigned char c : token) {
    if (shown == 24) {
      out += "...";
      break;
    }
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
    ++shown;
  }
  return "'" + out + "'";
}
