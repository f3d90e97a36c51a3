// PNG output through rsvg-convert, run with posix_spawn and an argument
// vector (file names are outside input and never pass through a shell).
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plot.h"

extern char** environ;

namespace qz {

std::string FindRsvgConvert() {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  const std::string dirs = path;
  size_t from = 0;
  for (;;) {
    const size_t colon = dirs.find(':', from);
    std::string dir = dirs.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/rsvg-convert";
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return "";
}

namespace {

// A new empty file beside target, created with the mode a new file gets
// (0666 less the umask, applied by the kernel); "" when none can be made.
std::string MakeTemporary(const std::string& target, std::string& why) {
  static std::atomic<unsigned> counter{0};
  const size_t slash = target.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = dir + "/." + base + ".tmp" + std::to_string(::getpid()) + "_" +
                             std::to_string(counter++);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) {
      why = std::strerror(errno);
      return "";
    }
  }
  why = "no free temporary name";
  return "";
}

// Runs argv[0] with the arguments; true when it exits with status 0. Its
// standard input and output are /dev/null; the first line of its standard
// error goes to message.
bool Run(const std::vector<std::string>& args, std::string& message) {
  int pipeFd[2];
  if (::pipe2(pipeFd, O_CLOEXEC) != 0) {
    message = std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 2);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFd[1]);
  if (rc != 0) {
    ::close(pipeFd[0]);
    message = std::strerror(rc);
    return false;
  }
  std::string err;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(pipeFd[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (err.size() < 65536) err.append(buf, static_cast<size_t>(n));
  }
  ::close(pipeFd[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const size_t nl = err.find('\n');
  message = err.substr(0, nl);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (message.empty())
    message = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                : "ended by signal " + std::to_string(WTERMSIG(status));
  return false;
}

}  // namespace

bool RenderPng(const std::string& svg, const std::string& png, Error& error) {
  const std::string prog = FindRsvgConvert();
  if (prog.empty()) {
    error = FileError(png, "cannot render the PNG: rsvg-convert is not installed (on Debian: apt-get install librsvg2-bin)");
    return false;
  }
  std::string why;
  const std::string tmp = MakeTemporary(png, why);
  if (tmp.empty()) {
    error = FileError(png, "cannot write the PNG: " + why);
    return false;
  }
  // A name that starts with '-' would read as an option.
  const std::string input = !svg.empty() && svg[0] == '-' ? "./" + svg : svg;
  std::string message;
  if (!Run({prog, "--format", "png", "--output", tmp, input}, message)) {
    ::unlink(tmp.c_str());
    error = FileError(png, "rsvg-convert could not render " + svg + ": " + message);
    return false;
  }
  if (::rename(tmp.c_str(), png.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    error = FileError(png, "cannot write the PNG: " + std::string(std::strerror(err)));
    return false;
  }
  return true;
}

}  // namespace qz
