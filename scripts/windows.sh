#!/usr/bin/env bash
# Cross-builds varnok and its tests as static Windows executables with
# Debian's MinGW-w64 (POSIX threads), runs the tests under Wine (the golden
# whole runs among them: the same bytes as on Linux) and runs the example
# under Wine. Installs what is missing (Debian; root).
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v make >/dev/null 2>&1 || missing+=(make)  # cmake only recommends it
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null 2>&1 || missing+=(wine wine64)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
[ -f /usr/x86_64-w64-mingw32/include/zlib.h ] || missing+=(libz-mingw-w64-dev)
bash scripts/apt-install.sh "${missing[@]}"
build=build/windows
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DVARNOK_BUILD_TOOLS=OFF -DVARNOK_BUILD_BENCHMARKS=OFF -DVARNOK_GTEST_SOURCE_DIR=/usr/src/googletest >/dev/null
cmake --build "$build" -j "$(nproc)"

# A Wine of its own, quiet, set up once.
export WINEPREFIX="$PWD/$build/wine" WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
wineboot --init >/dev/null 2>&1 || true
wine "$build/varnok_tests.exe"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/karate.txt examples/karate.par "$work/"
(cd "$work" && wine "$OLDPWD/$build/varnok.exe" karate.txt karate.par >karate.log)
test -s "$work/karate.txt_community.txt"
if grep -q $'\r' "$work/karate.txt_VARNOK_result.txt" "$work/karate.txt_community.txt" "$work/karate.log"; then
  echo "a result file or the trace has CRLF line ends" >&2
  exit 1
fi
echo "ran the example under Wine: $(grep -c . "$work/karate.txt_community.txt") communities, LF line ends"
