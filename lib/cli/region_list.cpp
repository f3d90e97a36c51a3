/*
 * Splits a region list in two passes: the first marks the commas inside numbers, the second cuts
 * at the others.
 */
#include "region_list.h"

namespace qz {

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::vector<std::string> SplitRegionList(const std::string& text) {
  const size_t n = text.size();
  // sep[i]: the comma at i is a digit separator.
  std::vector<char> sep(n, 0);
  for (size_t i = 0; i < n; ++i) {
    // When i + 4 > n, fewer than three characters follow, so the reads below stay inside the text.
    if (text[i] != ',' || i == 0 || !Digit(text[i - 1]) || i + 4 > n) continue;
    if (!Digit(text[i + 1]) || !Digit(text[i + 2]) || !Digit(text[i + 3])) continue;
    const size_t after = i + 4;
    sep[i] = after == n || text[after] == '-' || text[after] == ':' || text[after] == ',';
  }
  // Starting with one piece makes an empty text yield one empty piece.
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == ',' && !sep[i]) {
      pieces.emplace_back();
      continue;
    }
    pieces.back() += text[i];
  }
  return pieces;
}

}  // namespace qz
