#!/usr/bin/env bash
# Builds varnok-mpi against Debian's OpenMPI and runs its tests, which start
# it under mpirun with 1 to 4 ranks, on this machine and across a simulated
# cluster of network namespaces. Installs what is missing (Debian; root).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh  # the release build's own needs
missing=()
command -v mpirun >/dev/null 2>&1 || missing+=(openmpi-bin)
compgen -G "/usr/lib/*/openmpi/include/mpi.h" >/dev/null || missing+=(libopenmpi-dev)
command -v ip >/dev/null 2>&1 || missing+=(iproute2)
command -v unshare >/dev/null 2>&1 || missing+=(util-linux)
command -v pgrep >/dev/null 2>&1 || missing+=(procps)  # the tests find ranks with it
bash scripts/apt-install.sh "${missing[@]}"
# In the release build, which the tests have already built: only varnok-mpi
# and its tests are new.
cmake --preset release -DVARNOK_MPI=ON >/dev/null
cmake --build --preset release -j "$(nproc)" --target varnok varnok-mpi varnok_mpi_tests
build/release/varnok_mpi_tests
# The same tests with the ranks on three simulated hosts, and a lost host.
bash scripts/mpi-cluster.sh
