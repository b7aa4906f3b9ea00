#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/command_line.h"

namespace varnok {

// A bash completion script for `program` from its option table: option
// names after a dash, files after an option whose value is a FILE, folders
// after a DIR, nothing after other values, files elsewhere.
std::string bashCompletion(std::string_view program, const std::vector<OptionRow>& rows);

}  // namespace varnok
