/*
 * Opens input files and sizes the arrays read from them, so that a count in a file's header is
 * checked before memory is committed to it. OpenInput leaves in.in pointing at a disk stream or at
 * an in-memory copy; CheckFillable then weighs a large announced count against what
 * StreamBytesLeft finds, and the AllocateArray overloads go through Allocate, which tests the size
 * against the machine's memory. Failures are reported through ReportFileError and returned as
 * false.
 */
#include "inputguard.h"

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

long long StreamBytesLeft(std::istream& in) {
  // An extraction that ended at the end of the input leaves eofbit set, and
  // tellg would then fail: nothing is left.
  if (in.eof() && !in.fail()) return 0;
  // A stream that has failed or cannot seek gives -1 here. The result is then -1 for an unknown
  // size, kept apart from 0 for nothing left.
  std::istream::pos_type cur = in.tellg();
  if (cur == std::istream::pos_type(-1)) {
    in.clear();
    return -1;
  }
  in.seekg(0, std::ios::end);
  std::istream::pos_type end = in.tellg();
  // The read position must come back to cur, or the caller's next extraction would start at the
  // end of the input.
  in.seekg(cur);
  if (end == std::istream::pos_type(-1)) {
    // The failed tellg also made the seek above do nothing, so the state is cleared and the seek
    // repeated.
    in.clear();
    in.seekg(cur);
    return -1;
  }
  return static_cast<long long>(end - cur);
}

double MachineMemoryBytes() {
  struct sysinfo si;
  if (::sysinfo(&si) != 0) return 0.0;
  // Both totals count units of mem_unit bytes. This is installed memory plus swap, not what is
  // free at the moment.
  return (static_cast<double>(si.totalram) + static_cast<double>(si.totalswap)) * si.mem_unit;
}

bool FitsInMemory(double bytes) {
  const double limit = MachineMemoryBytes();
  // A limit of 0 means that sysinfo failed; the request then passes and the allocation itself
  // decides.
  return !(limit > 0) || bytes <= limit;
}

namespace {

bool AllocFailed(long long n, const std::string& file, const char* what, const Console& con) {
  ReportFileError(con, file, std::string("not enough memory for the ") + what + " (" +
                                 std::to_string(n) + " entries)");
  return false;
}

// Sizes an array of n entries of the given size through assign.
bool Allocate(long long n, size_t size, const std::function<void(size_t)>& assign,
              const std::string& file, const char* what, const Console& con) {
  // The product is formed in double, where a huge n cannot overflow as it could in an integer.
  if (n < 0 || !FitsInMemory(static_cast<double>(n) * size)) return AllocFailed(n, file, what, con);
  try {
    assign(static_cast<size_t>(n));
  } catch (const std::exception&) {
    return AllocFailed(n, file, what, con);
  }
  return true;
}

}  // namespace

bool AllocateArray(std::vector<int>& v, long long n, const std::string& file,
                   const char* what, const Console& con) {
  return Allocate(n, sizeof(int), [&](size_t k) { v.assign(k, 0); }, file, what, con);
}

bool AllocateArray(std::vector<double>& v, long long n, const std::string& file,
                   const char* what, const Console& con) {
  return Allocate(n, sizeof(double), [&](size_t k) { v.assign(k, 0.0); }, file, what, con);
}

bool AllocateArray(PairRows& v, long long n, const std::string& file, const char* what,
                   const Console& con) {
  return Allocate(n, sizeof(int), [&](size_t k) { v.resize(k); }, file, what, con);
}

bool AllocateArray(CurveStore& v, long long n, const std::string& file, const char* what,
                   const Console& con) {
  return Allocate(n, sizeof(double), [&](size_t k) { v.resize(k); }, file, what, con);
}

bool CheckFillable(long long entries, long long bytesPerEntry, long long bytesInFile,
                   std::istream& in, const std::string& file, const char* what,
                   const Console& con) {
  // Dividing instead of multiplying keeps a huge count from overflowing. Small requests pass
  // without touching the stream; bytesPerEntry must not be zero.
  if (entries <= kLargeAlloc / bytesPerEntry) return true;
  long long left = StreamBytesLeft(in);
  // The last entry needs no separator after it: with 9 bytes left and 2 per entry, 9 / 2 + 1
  // allows the 5 numbers of "1 2 3 4 5". An unknown size is refused.
  if (left >= 0 && entries <= left / bytesInFile + 1) return true;
  ReportFileError(con, file, std::string("the header announces ") + std::to_string(entries) +
                                 " " + what + ", more than the file's " +
                                 (left < 0 ? std::string("unknown number of")
                                           : std::to_string(left)) +
                                 " remaining bytes can hold");
  return false;
}

// A FIFO or socket is read whole into memory (so that its size is known
// before the header's arrays are allocated); a FIFO that nobody writes to
// reads as empty instead of blocking the run.
bool OpenInput(const std::string& file, const char* what, InputFile& in, const Console& con) {
  struct stat st;
  const bool known = ::stat(file.c_str(), &st) == 0;
  if (known && S_ISDIR(st.st_mode)) {
    ReportFileError(con, file, std::string("cannot read the ") + what + ": it is a folder");
    return false;
  }
  if (known && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      ReportFileError(con, file, std::string("cannot open the ") + what + ": " +
                                     std::strerror(errno));
      return false;
    }
    int flags = ::fcntl(fd, F_GETFL);
    // Only the open must not wait. With blocking restored, read waits for a slow writer instead of
    // failing with EAGAIN.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::string data;
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // errno is saved first because close may overwrite it.
        int err = errno;
        ::close(fd);
        ReportFileError(con, file, std::string("cannot read the ") + what + ": " +
                                       std::strerror(err));
        return false;
      }
      if (n == 0) break;
      try {
        data.append(buf, static_cast<size_t>(n));
      } catch (const std::exception&) {
        ::close(fd);
        ReportFileError(con, file, std::string("not enough memory to read the ") + what);
        return false;
      }
    }
    ::close(fd);
    in.mem.str(data);
    // The pointer refers into the same InputFile, so that object must stay in place while it is
    // read.
    in.in = &in.mem;
    return true;
  }
  // A stream's open need not set errno, so a stale value is cleared and EIO stands in when none is
  // set.
  errno = 0;
  in.file.open(file.c_str(), std::ios::in | std::ios::binary);
  if (!in.file.is_open()) {
    ReportFileError(con, file, std::string("cannot open the ") + what + ": " +
                                   std::strerror(errno ? errno : EIO));
    return false;
  }
  in.in = &in.file;
  return true;
}
