#!/usr/bin/env bash
# Fails when a C++ source is not laid out as .clang-format says (Debian's
# clang-format 14); `clang-format -i FILE` fixes one. Installs clang-format
# when it is missing (Debian; root).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null 2>&1 || bash scripts/apt-install.sh clang-format
drifting=()
while IFS= read -r file; do
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || drifting+=("$file")
done < <(git ls-files '*.cpp' '*.h')
if [ ${#drifting[@]} -gt 0 ]; then
  echo "not formatted as .clang-format says (clang-format -i FILE):" >&2
  printf '  %s\n' "${drifting[@]}" >&2
  exit 1
fi
echo "every source is formatted"
