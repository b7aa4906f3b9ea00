#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS seconds
# (default 15: the targets stop finding new coverage well before), starting
# from the corpus in tests/fuzz/corpus, which every test build also replays.
# Any crash, sanitizer report or leak fails the script; the input that did it
# is left in build/fuzz/ as crash-*, leak-* or timeout-*. With
# --update-corpus the committed corpus is replaced by the minimal set of
# inputs (old and new) that covers as much.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
update=${2:-}
missing=()
command -v clang++ >/dev/null 2>&1 || missing+=(clang)
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v make >/dev/null 2>&1 || missing+=(make)  # cmake only recommends it
[ -f /usr/include/zlib.h ] || missing+=(zlib1g-dev)
compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null || missing+=(libclang-rt-dev)
bash scripts/apt-install.sh "${missing[@]}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
targets=(edge_list parameters checkpoint history command_line prepare compare labels cover node_list page gzip
  consensus)
for target in "${targets[@]}"; do
  # New inputs go to a scratch folder; the committed seeds stay as they are.
  work=build/fuzz/corpus-$target
  mkdir -p "$work"
  echo "fuzzing $target for $seconds s"
  (cd build/fuzz && ./fuzz_$target -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 "../../$work" "../../tests/fuzz/corpus/$target")
  if [ "$update" = --update-corpus ]; then
    merged=build/fuzz/merged-$target
    rm -rf "$merged" && mkdir -p "$merged"
    (cd build/fuzz && ./fuzz_$target -merge=1 -rss_limit_mb=4096 "../../$merged" \
      "../../tests/fuzz/corpus/$target" "../../$work" 2>/dev/null)
    rm -rf "tests/fuzz/corpus/$target" && mv "$merged" "tests/fuzz/corpus/$target"
    echo "tests/fuzz/corpus/$target: $(ls "tests/fuzz/corpus/$target" | wc -l) inputs"
  fi
done
