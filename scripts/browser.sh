#!/usr/bin/env bash
# Opens pages of varnok-tools report in headless Chromium, from file://
# addresses with the network shut off, and checks what they draw and how
# they respond (tests/browser). Installs Chromium, ChromeDriver, Selenium and
# pytest from Debian's packages when they are missing (root), and builds
# varnok and varnok-tools in the release build. Screenshots land in
# build/release/browser/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
python=/usr/bin/python3
missing=()
[ -x /usr/bin/chromium ] || missing+=(chromium)
[ -x /usr/bin/chromedriver ] || missing+=(chromium-driver)
"$python" -c "import selenium" >/dev/null 2>&1 || missing+=(python3-selenium)
"$python" -c "import pytest" >/dev/null 2>&1 || missing+=(python3-pytest)
bash scripts/apt-install.sh "${missing[@]}"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target varnok varnok-tools
"$python" -m pytest -q -p no:cacheprovider tests/browser
