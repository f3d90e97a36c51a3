#include "cli_util.h"

#include "fail.h"

namespace qz {

std::string ArgScanner::value(const std::string& opt) {
  if (done()) fail("option " + opt + " needs a value");
  return next();
}

}  // namespace qz
