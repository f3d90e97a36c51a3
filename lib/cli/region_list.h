// Lists of regions as the command lines of the scan and the plot take them
// ("22,X", "22:50,700,000-50,800,000").
#pragma once

#include <string>
#include <vector>

namespace qz {

// Splits a list of regions at the commas that separate regions. A comma
// that follows a digit and is followed by exactly three digits and then
// '-', ':', ',' or the end of the text is a digit separator (it stays in the
// piece, to be dropped where the number is read); every other comma
// separates two regions. So "22:50,700,000-50,800,000" is one region,
// "22:1,000-2,000,X" two and "22,X" two chromosomes; a region "chr1:100-200"
// followed by a chromosome named "300" must be given as two options. Empty
// pieces are kept, for the caller to refuse.
std::vector<std::string> SplitRegionList(const std::string& text);

}  // namespace qz
