#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace varnok::tools {

// The command line of one subcommand: positional arguments, options that
// take a value ("-o OUT", "--output=OUT") and flags ("--json"). Anything the
// subcommand does not declare is a UsageError. "-" alone is positional
// (standard input).
class Arguments {
 public:
  // What a subcommand takes besides its positional arguments.
  struct Options {
    std::set<std::string> valued = {};                // e.g. {"-o", "--output"}
    std::set<std::string> flags = {};                 // e.g. {"--json"}
    std::map<std::string, std::string> aliases = {};  // "-o" -> "--output"
  };
  Arguments(const std::vector<std::string>& words, const Options& options);

  const std::vector<std::string>& positional() const { return positional_; }
  bool has(const std::string& flag) const { return flags_.count(flag) != 0; }
  std::optional<std::string> value(const std::string& option) const;

  // Throws a UsageError unless there are exactly `count` positional arguments.
  void expectPositional(std::size_t count, const std::string& names) const;
  // The value of a required option, or a UsageError naming it.
  std::string required(const std::string& option) const;

 private:
  std::vector<std::string> positional_;
  std::set<std::string> flags_;
  std::map<std::string, std::string> values_;
};

}  // namespace varnok::tools
