// Guards between a file's header and the memory it asks for: what is left of
// an input, how much memory this machine has, allocations sized by a file,
// and opening an input so that its size can be told.
#ifndef QUENZAR_INPUTGUARD_H
#define QUENZAR_INPUTGUARD_H

#include <fstream>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

#include "records.h"
#include "report.h"

// Allocations that a header asks for are refused before they are made when
// they exceed this size and the file cannot possibly hold the data.
const long long kLargeAlloc = 64LL << 20;

// Bytes from the stream's position to its end, or -1 when the stream cannot
// tell (a pipe). Leaves the position unchanged.
long long StreamBytesLeft(std::istream& in);

// The memory this machine can give a process, in bytes: its RAM and swap.
// Every check of an array against the machine's memory uses this figure.
// 0 when it cannot be told (then nothing is refused for its size).
double MachineMemoryBytes();

// True when bytes fit in MachineMemoryBytes(). Larger requests are refused
// before the system has to overcommit them: zero-filling such an array would
// get the run killed instead of giving an error.
bool FitsInMemory(double bytes);

// Sizes an array whose size comes from a file; reports a failed allocation,
// or one larger than the machine's memory, (naming the file and the array)
// and returns false instead of crashing.
bool AllocateArray(std::vector<int>& v, long long n, const std::string& file,
                   const char* what, const Console& con);
bool AllocateArray(std::vector<double>& v, long long n, const std::string& file,
                   const char* what, const Console& con);
// The arrays of pair curves, left uninitialised (their fillers write every
// entry).
bool AllocateArray(PairRows& v, long long n, const std::string& file, const char* what,
                   const Console& con);
bool AllocateArray(CurveStore& v, long long n, const std::string& file, const char* what,
                   const Console& con);

// Refuses a header whose data would need a large allocation that the file
// cannot possibly fill: every entry takes at least bytesInFile bytes of the
// file. Reports (naming the file) and returns false.
bool CheckFillable(long long entries, long long bytesPerEntry, long long bytesInFile,
                   std::istream& in, const std::string& file, const char* what,
                   const Console& con);

// An input file opened for the readers: *in is file for a regular file, mem
// for a FIFO or socket, which is read whole when it is opened.
struct InputFile {
  std::ifstream file;
  std::istringstream mem;
  std::istream* in = &file;
};

// Opens an input file; reports (naming the file) and returns false when it
// cannot, or when the name is a folder.
bool OpenInput(const std::string& file, const char* what, InputFile& in, const Console& con);

#endif
