import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

import pyvesko
from pyvesko import _pyvesko

BUILD = pathlib.Path(_pyvesko.__file__).resolve().parents[2]
SHIM = BUILD / "tests" / "bindings" / "python" / "libvesko_binding_shim.so"


@pytest.fixture
def env():
    return pyvesko.vesko_env_new()


def run_child(code, shim=False):
    """Runs `code` in a new interpreter that imports pyvesko from this build;
    with `shim`, the stand-ins of shim.cpp replace their C functions."""
    child_env = dict(os.environ)
    child_env["PYTHONPATH"] = str(BUILD / "python")
    prelude = ""
    if shim:
        if not SHIM.exists():
            pytest.skip("the test shim is not built")
        preload = child_env.get("LD_PRELOAD", "")
        child_env["LD_PRELOAD"] = (preload + " " + str(SHIM)).strip()
        # The shim finds the module's own functions in the global scope.
        prelude = "import os, sys\nsys.setdlopenflags(os.RTLD_NOW | os.RTLD_GLOBAL)\n"
    return subprocess.run(
        [sys.executable, "-c", prelude + textwrap.dedent(code)],
        env=child_env, capture_output=True, text=True, timeout=60)
