#pragma once

#include <string>
#include <vector>

#include "commands.h"

namespace varnok::tools {

// A bash completion script for varnok-tools from its subcommand table: the
// subcommands first, then the options of the one typed, files after an
// option that takes a value and elsewhere.
std::string toolsCompletion(const std::vector<Subcommand>& table);

}  // namespace varnok::tools
