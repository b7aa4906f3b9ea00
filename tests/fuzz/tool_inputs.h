// Runs a varnok-tools subcommand on the scratch folder's files and one
// fuzzed file, as a person would; bad input is an error, never a crash, and
// what is written is well-formed.
#pragma once

#include <string>
#include <vector>

#include "commands.h"
#include "common/input_text.h"
#include "fuzz_files.h"
#include "tool_error.h"

namespace varnok::fuzz {

// The subcommand's status, 1 or 2 for what it refused.
template <typename Subcommand>
int runTool(Subcommand run, const std::vector<std::string>& words) {
  silenceStandardOutput();
  try {
    return run(words);
  } catch (const tools::InputError&) {
    return tools::kStatusBadInput;
  } catch (const tools::UsageError&) {
    return tools::kStatusBadUsage;
  }
}

// Traps unless the page that report wrote to `path` carries JSON data in
// valid UTF-8, and unless a drawing is valid UTF-8.
inline void checkPage(const char* name) {
  const std::string page = readScratch(name);
  if (validUtf8(page) != page || !JsonChecker(pageData(page)).valid()) __builtin_trap();
}
inline void checkDrawing(const char* name) {
  const std::string svg = readScratch(name);
  if (validUtf8(svg) != svg) __builtin_trap();
}

}  // namespace varnok::fuzz
