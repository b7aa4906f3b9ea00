/*
 * Sorts the words of a command line, in one pass of the constructor, into positional arguments,
 * flags and option values; the other methods only look these up. Options are stored under their
 * canonical names, so lookups must use those and not an alias.
 */
#include "arguments.h"

#include "common/input_text.h"
#include "tool_error.h"

namespace varnok::tools {

Arguments::Arguments(const std::vector<std::string>& words, const Options& options) {
  const auto canonical = [&](const std::string& name) {
    const auto alias = options.aliases.find(name);
    return alias == options.aliases.end() ? name : alias->second;
  };
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded || word == "-" || word.empty() || word[0] != '-') {
      positional_.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = word;
    std::optional<std::string> inlineValue;
    // Only words starting with "--" are split at the first "=": "--output=a=b" gives "--output"
    // and "a=b", while "-o=a" stays whole and is looked up under that name.
    if (const auto equals = word.find('='); word.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = word.substr(0, equals);
      inlineValue = word.substr(equals + 1);
    }
    if (options.flags.count(name) != 0) {
      if (inlineValue) throw UsageError("option '" + escapedText(name) + "' takes no value");
      flags_.insert(canonical(name));
    } else if (options.valued.count(name) != 0) {
      if (!inlineValue) {
        if (i + 1 == words.size()) throw UsageError("option '" + name + "' needs a value");
        // The next word is taken as it stands, even when it starts with "-", so "-o -" works.
        inlineValue = words[++i];
      }
      // Aliases share one key, so "-o a --output b" counts as given twice. A repeated flag is
      // accepted.
      if (!values_.emplace(canonical(name), *inlineValue).second)
        throw UsageError("option '" + name + "' is given twice");
    } else {
      throw UsageError("unknown option '" + escapedText(word) + "'");
    }
  }
}

std::optional<std::string> Arguments::value(const std::string& option) const {
  const auto found = values_.find(option);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void Arguments::expectPositional(std::size_t count, const std::string& names) const {
  if (positional_.size() < count) throw UsageError("missing " + names);
  // Element number count is the first one too many.
  if (positional_.size() > count) throw UsageError("unexpected argument '" + escapedText(positional_[count]) + "'");
}

std::string Arguments::required(const std::string& option) const {
  const auto found = value(option);
  if (!found) throw UsageError("missing " + option + " OUT");
  return *found;
}

}  // namespace varnok::tools
