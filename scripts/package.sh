#!/usr/bin/env bash
# Installs the release build (the tests and benchmarks are not installed)
# into a fresh prefix and checks it from there, then makes the Debian
# packages (varnok and varnok-dev) with CPack, checks them with lintian and,
# as root, installs them, runs the installed varnok on the example, builds
# the library example against the installed -dev package and removes both
# again. On the way, builds the small
# program in examples/library against the installed library. Reuses the
# release build that scripts/test.sh made, when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh  # the release build's own needs
source=$PWD
build=build/release
# varnok-mpi (when scripts/mpi.sh built it here) needs OpenMPI: not in the package.
cmake --preset release -DVARNOK_MPI=OFF >/dev/null
cmake --build --preset release -j "$(nproc)" --target varnok varnok-tools varnok_completion varnok_manual_pages varnok_changelog

prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
"$prefix/bin/varnok" --version
"$prefix/bin/varnok-tools" --version
test -f "$prefix/share/man/man1/varnok.1.gz"
test -f "$prefix/share/doc/varnok/README.md"
test -f "$prefix/share/doc/varnok/doc/usage.md"
# Completion from the option table: --thr completes to --threads.
bash -c "source '$prefix/share/bash-completion/completions/varnok'; COMP_WORDS=(varnok --thr); COMP_CWORD=1; _varnok; [ \"\${COMPREPLY[*]}\" = --threads ]"
bash -c "source '$prefix/share/bash-completion/completions/varnok-tools'; COMP_WORDS=(varnok-tools rep); COMP_CWORD=1; _varnok_tools; [ \"\${COMPREPLY[*]}\" = report ]"
test -f "$prefix/share/doc/varnok/examples/karate.txt"
# The installed library, as another program links it.
# A consumer with a network/network.h of its own on its include path: the
# library's headers must still find theirs.
mkdir -p "$work/shadow/network"
echo '#error the consumer'"'"'s own network/network.h was taken for the library'"'"'s' > "$work/shadow/network/network.h"
cmake -S examples/library -B "$work/library-example" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="-I$work/shadow" >/dev/null
cmake --build "$work/library-example" >/dev/null
"$work/library-example/score_genome" examples/karate.txt 7
test -f "$prefix/share/man/man1/varnok-tools.1.gz"
if command -v man >/dev/null 2>&1; then
  for page in "$prefix/share/man/man1/varnok.1.gz" "$prefix/share/man/man1/varnok-tools.1.gz" doc/varnok-mpi.1; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
    if [ -n "$warnings" ]; then
      echo "the manual page $page renders with warnings:" >&2
      echo "$warnings" >&2
      exit 1
    fi
  done
fi

rm -f "$build"/varnok_*.deb "$build"/varnok-dev_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/varnok_*.deb)
dev=$(ls "$build"/varnok-dev_*.deb)
echo "packages: $deb $dev"
# Debian's own check of the packages: no error.
if [ "$(id -u)" -eq 0 ] && ! command -v lintian >/dev/null 2>&1; then
  bash scripts/apt-install.sh lintian >/dev/null
fi
if command -v lintian >/dev/null 2>&1; then
  if ! report=$(lintian --fail-on error "$deb" "$dev" 2>&1); then
    echo "lintian finds errors in the packages:" >&2
    echo "$report" >&2
    exit 1
  fi
  echo "lintian: no error"
fi
if [ "$(id -u)" -eq 0 ] && command -v dpkg >/dev/null 2>&1; then
  dpkg -i "$deb" "$dev" >/dev/null
  cp /usr/share/doc/varnok/examples/karate.txt /usr/share/doc/varnok/examples/karate.par "$work/"
  installed_version=$(/usr/bin/varnok --version)
  (cd "$work" && /usr/bin/varnok karate.txt karate.par >/dev/null)
  # The -dev package alone serves a program of one's own.
  cmake -S examples/library -B "$work/from-package" >/dev/null
  cmake --build "$work/from-package" >/dev/null
  "$work/from-package/score_genome" examples/karate.txt 7 >/dev/null
  dpkg -r varnok-dev varnok >/dev/null
  test -s "$work/karate.txt_community.txt"
  echo "installed packages ran: $installed_version"
fi
