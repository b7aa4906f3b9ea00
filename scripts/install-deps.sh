#!/usr/bin/env bash
# Installs the build tools that are missing (Debian; needs root). With
# "tool", only what the command itself needs: a compiler and CMake; without
# it, the test and benchmark libraries, zlib (for varnok-tools) and Node.js
# (to check the report page's script) too.
set -euo pipefail
missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v make >/dev/null 2>&1 || missing+=(make)  # cmake only recommends it
command -v g++ >/dev/null 2>&1 || missing+=(g++)
if [ "${1:-all}" != tool ]; then
  [ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
  [ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
  [ -f /usr/include/zlib.h ] || missing+=(zlib1g-dev)
  command -v node >/dev/null 2>&1 || missing+=(nodejs)  # the page script's syntax check
fi
bash "$(dirname "$0")/apt-install.sh" "${missing[@]}"
