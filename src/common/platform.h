#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// MSVC's <sys/stat.h> has the mode bits but not the POSIX tests on them.
#if defined(_MSC_VER) && !defined(S_ISDIR)
#define S_ISDIR(mode) (((mode)&_S_IFMT) == _S_IFDIR)
#define S_ISREG(mode) (((mode)&_S_IFMT) == _S_IFREG)
#define S_ISCHR(mode) (((mode)&_S_IFMT) == _S_IFCHR)
#endif

namespace varnok {

// The few calls whose form differs between POSIX systems and Windows.

// Before anything is written: descriptors 0 to 2 opened on the null device
// where they are closed (POSIX), a broken pipe and a file-size limit left to
// show up as failed writes instead of signals (POSIX), standard output in binary mode so that
// a line feed stays one byte (Windows).
void prepareStandardStreams();

// Standard input read byte for byte (Windows reads it as text otherwise).
void readStandardInputAsBinary();

// Whether the stream is a terminal (for the status line).
bool isTerminal(std::FILE* stream);

// The width of the terminal the stream is, in columns; 0 when unknown.
int terminalColumns(std::FILE* stream);

// Whether standard output and standard error are one and the same terminal,
// so that whoever watches one sees the other.
bool standardStreamsShareATerminal();

// Whether standard output is the null device, so that nobody reads it.
bool standardOutputIsNullDevice();

// Writes a message to standard error without the C library's buffers: safe
// in a signal or terminate handler.
void writeToStandardError(const char* text) noexcept;

// A new file named `pattern` with its last six characters ("XXXXXX")
// replaced, created for writing in binary mode, with the permissions a plain
// fopen would give it; nullptr (and errno) when it cannot be made.
std::FILE* createTemporaryFile(std::string& pattern);

// A new file of exactly this name, made as createTemporaryFile makes one;
// nullptr (and errno, EEXIST among them) when it cannot be made.
std::FILE* createNewFile(const std::string& path);

// Gives a new file the permission bits of the regular file `original` and,
// where this process may, its owner and group; nothing when there is none.
void takeModeAndOwner(std::FILE* file, const std::string& original);

// Flushes the file's data to the disk.
bool syncToDisk(std::FILE* file);

// Gives `from` the name `to`, replacing a file of that name; errno on failure.
bool replaceFile(const std::string& from, const std::string& to);

// Whether this process may write to the existing file `path`.
bool mayWrite(const std::string& path);

// The CPU time this process has had, in seconds, all its threads together.
double processCpuSeconds();

// A reading of the CPU time, in seconds, of the calling thread and of
// `others` together (threads of this process that outlive the reading), so
// that a pool counts its own threads and not another search's in the same
// process. Where threads have no clocks of their own, the process's time.
std::function<double()> threadsCpuSeconds(const std::vector<std::thread::native_handle_type>& others);

// What a thread takes of the address space beyond the memory it uses (its
// stack, its malloc arena), where ulimit -v (RLIMIT_AS) counts the address
// space; 0 where nothing limits it.
unsigned long long addressSpaceOfAThread();

// The memory the system could give this process now without swapping, in
// bytes, within what its cgroup's limit and its address-space limit
// (ulimit -v) leave; 0 when it cannot tell.
unsigned long long availableMemoryBytes();

// The memory that the cgroups named in `groups` (the text of
// /proc/self/cgroup: version 2's "0::/path", version 1's memory controller)
// and the groups above them leave, under `root` (/sys/fs/cgroup): each
// limit less its usage; none where no group has a limit. Linear in the
// text and the depth of the groups.
std::optional<unsigned long long> cgroupMemoryRoom(const std::string& groups, const std::string& root);

// Removes a file; safe in a signal handler.
void removeFile(const char* path) noexcept;

}  // namespace varnok
