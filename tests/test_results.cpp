// The results file: layout, and what a failed write leaves behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "mixliktool.h"
#include "regionsearch.h"
#include "readfile.h"
#include "region.h"
#include "testutil.h"

namespace {

struct Fixture {
  FileNames names;
  Loci loci{3, {0.0, 7.3, 14.9}};
  RateSearch rates;
  HotReg hot;
  GridRate grid;
  WinWeight win;
  Fixture() {
    rates.numTrial = 3;
    rates.trialRate = {0.015, 26.00049, 150.0};
    win.gridLen = 0.2;
    grid.numGrid = 80;
    AllocHotReg(hot, 80);
    hot.rateInd.assign(79, 1);
  }
  // The record of the state, as a search leaves it.
  RegionResult Result() const {
    RegionResult res;
    res.selected = loci;
    CollectResult(hot, grid, loci, rates, win, SearchOutcome(), res);
    return res;
  }
};

}  // namespace

TEST(ResultsFile, Layout) {
  TempDir dir;
  Fixture f;
  f.names.outRes = dir.path + "/res.txt";
  ASSERT_TRUE(WriteRes(f.names.outRes, f.Result(), StandardConsole()));
  EXPECT_EQ(ReadFile(f.names.outRes), "0\t0.000\t14.900\t26.000\t0.000");

  NewHot a{1, 26.00049, {62, 74}, 0, 2, 0, 0, 0};
  NewHot b{1, 35.2166, {10, 14}, 1, 0, 0, 0, 0};
  UpdateHr(f.hot, a, 0);
  UpdateHr(f.hot, b, 1);
  ASSERT_TRUE(WriteRes(f.names.outRes, f.Result(), StandardConsole()));
  EXPECT_EQ(ReadFile(f.names.outRes),
            "0\t0.000\t14.900\t26.000\t0.000\n"
            "1\t12.400\t14.800\t150.000\t26.000\n"
            "2\t2.000\t2.800\t0.015\t35.217");
  struct stat st;
  ASSERT_EQ(stat(f.names.outRes.c_str(), &st), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(ResultsFile, FailedWriteLeavesNothingBehind) {
  TempDir dir;
  Fixture f;
  // A folder that does not exist.
  f.names.outRes = dir.path + "/none/res.txt";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteRes(f.names.outRes, f.Result(), StandardConsole()));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("none/res.txt: cannot write the results file"),
            std::string::npos);
  // A folder in place of the file.
  f.names.outRes = dir.path;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteRes(f.names.outRes, f.Result(), StandardConsole()));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("it is a folder"), std::string::npos);
  // An existing file in a folder that cannot be written keeps its content;
  // no temporary file is left.
  if (geteuid() != 0) {
    std::string keep = dir.File("keep.txt", "old results");
    chmod(dir.path.c_str(), 0555);
    f.names.outRes = keep;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteRes(f.names.outRes, f.Result(), StandardConsole()));
    testing::internal::GetCapturedStderr();
    chmod(dir.path.c_str(), 0755);
    EXPECT_EQ(ReadFile(keep), "old results");
  }
  EXPECT_EQ(system(("test -z \"$(ls -A " + dir.path + " | grep quenzar)\"").c_str()), 0);
}
