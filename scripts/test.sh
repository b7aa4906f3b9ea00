#!/usr/bin/env bash
# Builds and runs every test, in the release build (warnings as errors) and
# under the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
for preset in release sanitize; do
  werror=$([ "$preset" = release ] && echo ON || echo OFF)
  cmake --preset "$preset" -DVARNOK_WERROR="$werror" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
