#include "tools_completion.h"

namespace varnok::tools {

std::string toolsCompletion(const std::vector<Subcommand>& table) {
  std::string names = "help";
  std::string cases;
  for (const Subcommand& subcommand : table) {
    names.append(" ").append(subcommand.name);
    std::string options = "--help";
    std::string valued;
    for (const std::string& option : subcommand.options->valued) {
      options.append(" ").append(option);
      valued.append(valued.empty() ? "" : "|").append(option);
    }
    for (const std::string& flag : subcommand.options->flags) options.append(" ").append(flag);
    cases.append("    ").append(subcommand.name).append(")\n");
    if (!valued.empty())
      cases.append("      case $prev in ")
          .append(valued)
          .append(") COMPREPLY=($(compgen -f -- \"$cur\")); return ;; esac\n");
    cases.append("      options=\"").append(options).append("\" ;;\n");
  }
  return "# bash completion for varnok-tools, made from its subcommand table\n"
         "_varnok_tools() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} options=\n"
         "  if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
         "    COMPREPLY=($(compgen -W \"" +
         names +
         " --version --help\" -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  case ${COMP_WORDS[1]} in\n" +
         cases +
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
         "  else\n"
         "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "  fi\n"
         "}\n"
         "complete -o filenames -F _varnok_tools varnok-tools\n";
}

}  // namespace varnok::tools
