// The check of the libraries' tables of refusals: each case's call throws a
// ToolError whose line is the one printed and whose record holds the file,
// place and token expected.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fail.h"

namespace qz_test {

struct Refusal {
  std::function<void()> refused;
  std::string line, file, place, token;
};

inline void ExpectRecord(const Refusal& c) {
  try {
    c.refused();
    ADD_FAILURE() << "accepted: " << c.line;
  } catch (const qz::ToolError& e) {
    EXPECT_EQ(e.what(), c.line);
    EXPECT_EQ(e.error().file, c.file) << c.line;
    EXPECT_EQ(e.error().place, c.place) << c.line;
    EXPECT_EQ(e.error().token, c.token) << c.line;
  }
}

}  // namespace qz_test
