"""Builds the Python module with CMake, for `pip install .` (see README)."""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = pathlib.Path(__file__).resolve().parent


def _usable_cpus():
    """The CPUs this process may run on (a container's or taskset's share),
    not all the machine's."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # not on Linux
        return os.cpu_count() or 1


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DVARNOK_PYTHON=ON", "-DVARNOK_BUILD_TESTS=OFF", "-DVARNOK_BUILD_BENCHMARKS=OFF",
                        "-DVARNOK_BUILD_TOOLS=OFF", f"-DPython_EXECUTABLE={sys.executable}"], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "varnok_python", "-j", str(_usable_cpus())],
                       check=True)
        built = next((build / "python" / "varnok").glob("_varnok*" + (".pyd" if os.name == "nt" else ".so")))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    packages=["varnok"],
    package_dir={"varnok": "python/varnok"},
    package_data={"varnok": ["__init__.pyi", "py.typed"]},
    ext_modules=[Extension("varnok._varnok", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
