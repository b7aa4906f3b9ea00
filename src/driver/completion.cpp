/*
 * Builds a bash completion script as one string from an option table. A single pass sorts the
 * option names by what their value is called, and each group then becomes one branch of the
 * script's case on the previous word.
 */
#include "driver/completion.h"

namespace varnok {

std::string bashCompletion(std::string_view program, const std::vector<OptionRow>& rows) {
  std::string function = "_";
  // A dash becomes an underscore, so a program "a-b" gets the function "_a_b".
  for (const char c : program) function += c == '-' ? '_' : c;
  std::string names, files, folders, typed;
  // Appends a name to a list of names separated by `separator`.
  const auto add = [](std::string& list, std::string_view name, char separator = ' ') {
    if (name.empty()) return;
    if (!list.empty()) list += separator;
    list.append(name);
  };
  for (const OptionRow& row : rows) {
    add(names, row.name);
    add(names, row.shortName);
    if (row.valueName.empty()) continue;
    // These lists are joined by "|", the separator of case patterns, as in
    // "--checkpoint|--history". A value name other than FILE or DIR completes to nothing.
    add(row.valueName == "FILE" ? files : row.valueName == "DIR" ? folders : typed, row.name, '|');
  }
  std::string script = "# bash completion for " + std::string(program) + ", made from its option table\n";
  script += function + "() {\n";
  script += "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n";
  script += "  case $prev in\n";
  // An empty group must leave out its branch, since a case branch without a pattern is a syntax
  // error in bash.
  if (!typed.empty()) script += "    " + typed + ") return ;;\n";
  if (!folders.empty()) script += "    " + folders + ") COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n";
  if (!files.empty()) script += "    " + files + ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
  script += "  esac\n";
  script += "  if [[ $cur == -* ]]; then\n";
  script += "    COMPREPLY=($(compgen -W \"" + names + " --\" -- \"$cur\"))\n";
  script += "  else\n";
  script += "    COMPREPLY=($(compgen -f -- \"$cur\"))\n";
  script += "  fi\n";
  script += "}\n";
  script += "complete -o filenames -F " + function + " " + std::string(program) + "\n";
  return script;
}

}  // namespace varnok
