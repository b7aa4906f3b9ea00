#include "common/platform.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace varnok {

#if defined(_WIN32)

void prepareStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

void readStandardInputAsBinary() { _setmode(_fileno(stdin), _O_BINARY); }

bool isTerminal(std::FILE* stream) {
  DWORD mode;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &mode) != 0;
}

int terminalColumns(std::FILE* stream) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

bool standardStreamsShareATerminal() { return isTerminal(stdout) && isTerminal(stderr); }

// NUL is a character device that is not a console.
bool standardOutputIsNullDevice() {
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) == 0;
}

void writeToStandardError(const char* text) noexcept { _write(2, text, static_cast<unsigned>(std::strlen(text))); }

std::FILE* createNewFile(const std::string& path) {
  const int descriptor = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (descriptor < 0) return nullptr;
  std::FILE* file = _fdopen(descriptor, "wb");
  if (file == nullptr) {
    _close(descriptor);
    _unlink(path.c_str());
  }
  return file;
}

std::FILE* createTemporaryFile(std::string& pattern) {
  const std::size_t suffix = pattern.size() - 6;
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned value = static_cast<unsigned>(GetTickCount()) ^ static_cast<unsigned>(GetCurrentProcessId() << 16);
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t k = 0; k < 6; ++k) {
      value = value * 1103515245u + 12345u;
      pattern[suffix + k] = kLetters[(value >> 16) % 36];
    }
    if (std::FILE* file = createNewFile(pattern)) return file;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

bool syncToDisk(std::FILE* file) { return _commit(_fileno(file)) == 0; }

double processCpuSeconds() {
  FILETIME created, ended, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0.0;
  const auto ticks = [](const FILETIME& time) {
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7;  // 100 ns ticks
}

std::function<double()> threadsCpuSeconds(const std::vector<std::thread::native_handle_type>&) {
  return processCpuSeconds;
}

std::optional<unsigned long long> cgroupMemoryRoom(const std::string&, const std::string&) { return std::nullopt; }

unsigned long long addressSpaceOfAThread() { return 0; }

unsigned long long availableMemoryBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
}

// Windows files have no POSIX mode or owner to take over.
void takeModeAndOwner(std::FILE*, const std::string&) {}

bool replaceFile(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
}

bool mayWrite(const std::string& path) { return _access(path.c_str(), 2) == 0; }

void removeFile(const char* path) noexcept { _unlink(path); }

#else

void readStandardInputAsBinary() {}

void prepareStandardStreams() {
  // A descriptor 0, 1 or 2 that is closed would be taken by the next file
  // opened, and standard output would then land inside a result file.
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    if (opened != descriptor && opened >= 0) ::close(opened);
  }
  // A reader that goes away takes the trace with it, not the results: writes
  // then fail with EPIPE and the run goes on.
  std::signal(SIGPIPE, SIG_IGN);
  // A file-size limit likewise: the write fails with EFBIG and is reported
  // like any failed write, temporaries removed, instead of killing the run.
  std::signal(SIGXFSZ, SIG_IGN);
}

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

int terminalColumns(std::FILE* stream) {
  struct winsize size {};
  if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool standardStreamsShareATerminal() {
  struct stat out;
  struct stat err;
  if (!isTerminal(stdout) || !isTerminal(stderr) || ::fstat(1, &out) != 0 || ::fstat(2, &err) != 0) return false;
  return out.st_rdev == err.st_rdev;
}

bool standardOutputIsNullDevice() {
  struct stat out;
  struct stat null;
  if (::fstat(1, &out) != 0 || ::stat("/dev/null", &null) != 0) return false;
  return S_ISCHR(out.st_mode) && out.st_rdev == null.st_rdev;
}

void writeToStandardError(const char* text) noexcept {
  const ssize_t ignored = ::write(2, text, std::strlen(text));
  (void)ignored;
}

std::FILE* createNewFile(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) return nullptr;
  std::FILE* file = ::fdopen(descriptor, "w");
  if (file == nullptr) {
    const int error = errno;
    ::close(descriptor);
    ::unlink(path.c_str());
    errno = error;
  }
  return file;
}

std::FILE* createTemporaryFile(std::string& pattern) {
  // Not mkstemp: its 0600 would have to be widened through the umask, which
  // is the whole process's, while other threads may be creating files.
  // Opening with 0666 lets the kernel apply the umask, as fopen does.
  const std::size_t suffix = pattern.size() - 6;
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<unsigned> counter{0};
  unsigned value = static_cast<unsigned>(::getpid()) * 2654435761u ^
                   static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    value = (value ^ counter.fetch_add(1)) * 1103515245u + 12345u;
    unsigned letters = value;
    for (std::size_t k = 0; k < 6; ++k, letters /= 36) pattern[suffix + k] = kLetters[letters % 36];
    if (std::FILE* file = createNewFile(pattern)) return file;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

bool syncToDisk(std::FILE* file) { return ::fsync(::fileno(file)) == 0; }

double processCpuSeconds() {
  timespec time{};
  if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time) != 0) return 0.0;
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

namespace {

// The first number of a small file (a cgroup's limit or usage), or none:
// "max" and files not there are no limit.
std::optional<unsigned long long> numberIn(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  unsigned long long value = 0;
  const bool read = std::fscanf(file, "%llu", &value) == 1;
  std::fclose(file);
  return read ? std::optional<unsigned long long>(value) : std::nullopt;
}

unsigned long long roomUnder(unsigned long long limit, unsigned long long used) {
  return limit > used ? limit - used : 1;
}

}  // namespace

std::optional<unsigned long long> cgroupMemoryRoom(const std::string& groups, const std::string& root) {
  std::optional<unsigned long long> room;
  const auto take = [&room](const std::string& folder, const char* limitName, const char* usedName) {
    const std::optional<unsigned long long> limit = numberIn(folder + "/" + limitName);
    if (!limit) return;
    const unsigned long long left = roomUnder(*limit, numberIn(folder + "/" + usedName).value_or(0));
    if (!room || left < *room) room = left;
  };
  std::size_t start = 0;
  while (start < groups.size()) {
    std::size_t end = groups.find('\n', start);
    if (end == std::string::npos) end = groups.size();
    const std::string line = groups.substr(start, end - start);
    start = end + 1;
    // "0::/path" (version 2) or "N:memory,...:/path" (version 1).
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    const bool v2 = controllers.empty();
    if (!v2 && ("," + controllers + ",").find(",memory,") == std::string::npos) continue;
    const std::string top = v2 ? root : root + "/memory";
    // The group's own limit and those of the groups above it.
    for (;;) {
      if (v2) {
        take(top + path, "memory.max", "memory.current");
      } else {
        take(top + path, "memory.limit_in_bytes", "memory.usage_in_bytes");
      }
      const std::size_t slash = path.find_last_of('/');
      if (slash == std::string::npos) break;
      path.erase(slash);
    }
  }
  return room;
}

namespace {

// The address space that `ulimit -v` (RLIMIT_AS) leaves this process.
std::optional<unsigned long long> addressSpaceRoom() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  unsigned long long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "rb")) {
    if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  return roomUnder(static_cast<unsigned long long>(limit.rlim_cur),
                   pages * static_cast<unsigned long long>(pageSize > 0 ? pageSize : 4096));
}

}  // namespace

std::function<double()> threadsCpuSeconds(const std::vector<std::thread::native_handle_type>& others) {
  std::vector<clockid_t> clocks(1 + others.size());
  bool own = ::pthread_getcpuclockid(::pthread_self(), &clocks[0]) == 0;
  for (std::size_t k = 0; own && k < others.size(); ++k) own = ::pthread_getcpuclockid(others[k], &clocks[k + 1]) == 0;
  if (!own) return processCpuSeconds;
  return [clocks = std::move(clocks)] {
    double seconds = 0.0;
    for (const clockid_t clock : clocks) {
      timespec time{};
      if (::clock_gettime(clock, &time) == 0)
        seconds += static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
    }
    return seconds;
  };
}

unsigned long long addressSpaceOfAThread() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  // A thread's stack is as large as the stack limit (8 MB where none is
  // set), and a thread that allocates gets a malloc arena of its own, which
  // glibc reserves 64 MB at a time on 64-bit systems.
  rlimit stack{};
  const bool stackLimited = ::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY;
  const unsigned long long stackBytes = stackLimited ? static_cast<unsigned long long>(stack.rlim_cur) : 8ULL << 20;
  return stackBytes + (sizeof(void*) == 8 ? 64ULL << 20 : 1ULL << 20);
}

unsigned long long availableMemoryBytes() {
  // Linux says what it could free for a process (caches included) as
  // MemAvailable; a cgroup or an address-space limit may leave less.
  unsigned long long available = 0;
  if (std::FILE* info = std::fopen("/proc/meminfo", "rb")) {
    unsigned long long kilobytes = 0;
    char line[256];
    while (std::fgets(line, sizeof line, info) != nullptr)
      if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1) break;
    std::fclose(info);
    available = kilobytes * 1024;
  }
  std::string groups;
  if (std::FILE* file = std::fopen("/proc/self/cgroup", "rb")) {
    char piece[4096];
    for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, file)) > 0;) groups.append(piece, got);
    std::fclose(file);
  }
  for (const std::optional<unsigned long long> room : {cgroupMemoryRoom(groups, "/sys/fs/cgroup"), addressSpaceRoom()})
    if (room && (available == 0 || *room < available)) available = *room;
  return available;
}

void takeModeAndOwner(std::FILE* file, const std::string& original) {
  struct stat info;
  if (::stat(original.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  // The owner first: changing it may clear set-id bits that the mode then restores.
  if (::fchown(::fileno(file), info.st_uid, info.st_gid) != 0) {
    // Only a privileged process may give a file away; the mode still holds.
  }
  ::fchmod(::fileno(file), info.st_mode & 07777);
}

bool replaceFile(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

bool mayWrite(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

void removeFile(const char* path) noexcept { ::unlink(path); }

#endif

}  // namespace varnok
