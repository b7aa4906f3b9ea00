#!/usr/bin/env bash
# Installs the Python module with pip into a fresh virtual environment of
# Debian's Python 3, offline, runs its tests with pytest and runs the example.
# Installs what is missing (Debian; root).
set -euo pipefail
cd "$(dirname "$0")/.."
python=/usr/bin/python3  # Debian's, whose packages provide pybind11, pytest, networkx and igraph
missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v make >/dev/null 2>&1 || missing+=(make)  # cmake only recommends it
command -v g++ >/dev/null 2>&1 || missing+=(g++)
[ -x "$python" ] || missing+=(python3)
compgen -G "/usr/include/python3*/Python.h" >/dev/null || missing+=(python3-dev)
[ -f /usr/include/pybind11/pybind11.h ] || missing+=(pybind11-dev python3-pybind11)
for module in pytest networkx igraph venv pip setuptools wheel; do
  "$python" -c "import $module" >/dev/null 2>&1 || missing+=("python3-$module")
done
compgen -G "/usr/share/python-wheels/wheel-*.whl" >/dev/null || missing+=(python3-wheel-whl)
# ensurepip, which venv needs, comes in its own package.
"$python" -c "import ensurepip" >/dev/null 2>&1 || missing+=(python3-venv)
bash scripts/apt-install.sh "${missing[@]}"
# pip builds the module with CMake (VARNOK_PYTHON=ON) into a fresh virtual
# environment, offline; the tests then run against what it installed.
environment=$(mktemp -d)
trap 'rm -rf "$environment"' EXIT
"$python" -m venv --system-site-packages "$environment"
"$environment/bin/python" -m pip install --no-build-isolation --no-index -q .
(cd python/tests && "$environment/bin/python" -m pytest -q -p no:cacheprovider .)
(cd "$environment" && "$environment/bin/python" "$OLDPWD/examples/karate_python.py" >example.log)
head -n 3 "$environment/example.log"
# The README's route for a plain environment: Debian's wheel, then the package.
plain=$environment/plain
"$python" -m venv "$plain"
"$plain/bin/pip" install -q --no-index --find-links /usr/share/python-wheels wheel
"$plain/bin/pip" install -q --no-build-isolation --no-index .
"$plain/bin/python" -c "import varnok; print('plain environment:', varnok.__version__)"
echo "installed with pip, tested and ran the example"
