#pragma once

#include <optional>
#include <string>

#include "driver/command_line.h"

namespace varnok {

// A network read from standard input is named "-" on the command line.
inline constexpr const char* kStandardInputName = "-";

// Every file a run reads and every file it writes, as the options name them.
// An output that names an input or another output (the same file, after
// links) would destroy one of them: the problem as a usage message, or "".
// The checkpoint that a resumed run saves to may be the one it read.
// Linear in the number of paths; looks each up once.
std::string outputClash(const CommandLine& line, const std::string& reportPath, const std::string& communityPath);

// Why no file can be made in `folder` (by the system's account of this
// process's rights there: a read-only mount, the folder's mode or its ACL),
// or "" when one can.
std::string folderWriteProblem(const std::string& folder);

}  // namespace varnok
