#!/usr/bin/env bash
# Installs the Debian packages named, without the packages they merely
# recommend (a fresh machine would otherwise take hundreds more), waiting
# for another apt run that holds the lock. Needs root.
#   bash scripts/apt-install.sh PACKAGE...
set -euo pipefail
[ $# -gt 0 ] || exit 0
echo "installing: $*"
apt-get -o DPkg::Lock::Timeout=600 update
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "$@"
