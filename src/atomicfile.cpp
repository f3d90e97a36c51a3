#include "atomicfile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folder part of a path ("." when it has none), for the temporary file.
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes a device or FIFO in place.
std::string WriteInPlace(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  bool ok = fd >= 0 && WriteAll(fd, text);
  int err = errno;
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  return ok ? std::string() : std::strerror(err);
}

// Creates a new temporary file in folder, open for writing, with the mode
// 0666 less the umask (the kernel applies the mask, so the process-wide
// umask is never changed). Returns the descriptor, or -1 with errno set.
int CreateTemporary(const std::string& folder, std::string& name) {
  static std::atomic<unsigned long> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char tag[64];
    std::snprintf(tag, sizeof tag, "/.quenzar-tmp-%ld-%lu-%d", static_cast<long>(::getpid()),
                  counter.fetch_add(1), attempt);
    name = folder + tag;
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

namespace {

// The regular file a replacement goes to (through a link, its target), or
// the reason it cannot be replaced; exists and st describe path.
std::string Target(const std::string& path, bool exists, const struct stat& st,
                   std::string& final) {
  if (exists && ::access(path.c_str(), W_OK) != 0) return std::strerror(errno);
  final = path;
  struct stat lst;
  if (exists && ::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      final = real;
      std::free(real);
    }
  }
  (void)st;
  return std::string();
}

// Syncs the temporary file, gives it the mode of the file it replaces, and
// renames it over final; removes it on failure.
std::string Commit(const std::string& tmp, const std::string& final, bool exists,
                   const struct stat& st) {
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CLOEXEC);
  bool ok = fd >= 0 && (!exists || ::fchmod(fd, st.st_mode & 07777) == 0) && ::fsync(fd) == 0;
  int err = errno;
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), final.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return std::strerror(err);
  }
  return std::string();
}

}  // namespace

std::string ReplaceFileBy(const std::string& path,
                          const std::function<std::string(const std::string&)>& write) {
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return "it is a folder";
  if (exists && !S_ISREG(st.st_mode)) return "it is not a regular file";
  std::string final;
  std::string reason = Target(path, exists, st, final);
  if (!reason.empty()) return reason;
  std::string tmp;
  int fd = CreateTemporary(FolderOf(final), tmp);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  reason = write(tmp);
  if (!reason.empty()) {
    ::unlink(tmp.c_str());
    return reason;
  }
  return Commit(tmp, final, exists, st);
}

std::string ReplaceFile(const std::string& path, const std::string& text) {
  struct stat st;
  // Renaming a file over a device would replace the device itself.
  if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
    return WriteInPlace(path, text);
  return ReplaceFileBy(path, [&](const std::string& tmp) {
    int fd = ::open(tmp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool ok = fd >= 0 && WriteAll(fd, text);
    int err = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
      ok = false;
      err = errno;
    }
    return ok ? std::string() : std::string(std::strerror(err));
  });
}

std::string ReplaceFileStream(const std::string& path, const std::function<void(std::ostream&)>& write) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
    std::ostringstream text;
    write(text);
    return WriteInPlace(path, text.str());
  }
  return ReplaceFileBy(path, [&](const std::string& tmp) -> std::string {
    errno = 0;
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (out) write(out);
    if (out) out.close();
    if (out) return std::string();
    return std::strerror(errno != 0 ? errno : EIO);
  });
}
